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

test('the built page loads its Vietnamese fonts from its own origin only', async () => {
  const page = await browser.newPage();
  const foreign: string[] = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(previewUrl())) foreign.push(r.url());
  });
  await page.goto(previewUrl());
  await page.waitForSelector('#root > *');
  await page.evaluate(() => document.fonts.ready);
  const loaded = await page.evaluate(() =>
    [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
  );
  expect(loaded.some((f) => f.includes('Be Vietnam Pro'))).toBe(true);
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('vi');
  expect(foreign).toEqual([]);
  await page.close();
});

test('in a browser each file of the start is fetched once, and none of the shell modules', async () => {
  const page = await browser.newPage();
  const requested: string[] = [];
  page.on('request', (r) => requested.push(new URL(r.url()).pathname));
  await page.goto(previewUrl());
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(requested.filter((p) => p.endsWith('.js')).length).toBeGreaterThan(0);
  expect(requested.filter((p) => requested.indexOf(p) !== requested.lastIndexOf(p))).toEqual([]);
  // The modules that talk to the program's shell belong to its window alone.
  expect(requested.filter((p) => p.includes('shell-modules'))).toEqual([]);
  await page.close();
});
