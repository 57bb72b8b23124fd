// The lesson-plan address in the browser: a draft id that is not stored goes back to the
// start page with the notice, and that address does not stay in the history.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn } from './sign-in';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test('a missing lesson-plan draft lands on "/" with "Không tìm thấy giáo án."', async () => {
  const page = await openSignedIn(browser, previewUrl() + '#/kho-hoc-lieu');
  // The demo teacher, with a profile and one unrelated draft.
  await page.evaluate((id) => {
    localStorage.setItem(`mentaro:acct:${id}:lessonPlanDrafts`, '[{"id":"khac"}]');
  }, DEMO_USER_ID);
  await page.reload();
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();

  await page.evaluate(() => {
    location.hash = '#/giao-an/khong-co';
  });
  await page.getByText('Không tìm thấy giáo án.').waitFor();
  expect(new URL(page.url()).hash).toBe('#/');
  await page.getByRole('heading', { name: 'Lịch sử tài liệu' }).waitFor();
  await page.screenshot({ path: '/tmp/lesson-plan-draft-not-found.png' });
  await page.goBack();
  await page.waitForFunction(() => location.hash !== '#/');
  expect(new URL(page.url()).hash).toBe('#/kho-hoc-lieu');
  await page.close();
});
