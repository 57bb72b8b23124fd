// The lesson-plan address in the browser: a draft id that is not stored goes back to the
// start page with the notice, and that address does not stay in the history.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const PROFILE = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  updatedAt: '2026-11-01T00:00:00.000Z',
};

test('a missing lesson-plan draft lands on "/" with "Không tìm thấy giáo án."', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(previewUrl() + '#/kho-hoc-lieu');
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  // The browser runtime's fixed teacher, with a profile and one unrelated draft.
  await page.evaluate((profile) => {
    localStorage.setItem('mentaro:acct:local-teacher:teacherProfile', JSON.stringify(profile));
    localStorage.setItem('mentaro:acct:local-teacher:lessonPlanDrafts', '[{"id":"khac"}]');
  }, PROFILE);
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
