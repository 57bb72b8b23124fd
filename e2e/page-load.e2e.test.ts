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

test('the first render comes with the interface faces loaded, the style sheet named before the script', async () => {
  const html = await (await fetch(previewUrl())).text();
  const sheet = html.indexOf('<link rel="stylesheet"');
  expect(sheet).toBeGreaterThan(-1);
  expect(sheet).toBeLessThan(html.indexOf('<script type="module"'));

  const page = await browser.newPage();
  await page.goto(previewUrl());
  await page.waitForSelector('#root > *');
  // Read at once when the first render appears: every weight of both faces, Latin and
  // Vietnamese subsets, is already in (no text was laid out in a fallback family).
  const faces = await page.evaluate(() =>
    [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`),
  );
  expect(faces.length).toBe(14);
  expect(faces.filter((f) => !f.endsWith(' loaded'))).toEqual([]);
  await page.close();
});

test('the scripts a start evaluates are plain ASCII, so the engine keeps their text at a byte a character', async () => {
  const html = await (await fetch(previewUrl())).text();
  const entry = /<script type="module"[^>]* src="([^"]+)"/.exec(html)![1];
  const entryText = await (await fetch(new URL(entry, previewUrl()))).text();
  const shell = /shell-modules-[\w-]+\.js/.exec(entryText)![0];
  const shellText = await (await fetch(new URL(`assets/${shell}`, previewUrl()))).text();
  for (const [name, text] of [
    [entry, entryText],
    [shell, shellText],
  ]) {
    const wide = [...text.matchAll(/[^\t\n\r\x20-\x7e]/g)].map((m) =>
      text.slice(Math.max(0, m.index - 40), m.index + 10),
    );
    expect(wide, name).toEqual([]);
  }
});
