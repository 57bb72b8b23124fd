// Copying formulas as a teacher does, in a real browser: a paragraph selected on the A4 sheet and
// copied with Ctrl+C gives each formula once (its source between dollar signs in the plain text,
// the program's formula in the HTML), also a formula stacked for its cell, LibreOffice Writer
// reads that HTML with each formula once, and pasted into a field with Ctrl+V the formulas come
// back as formulas; what an editor copies does the same.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { openStoredPlan, planDraft } from './stored-plan';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { STACKING_FORMULAS } from '../web/richdoc/testing/long-formulas';
import { convertTo } from '../web/export/testing/libreoffice';

const SHORT = 'Hàm số $y = \\sin x + \\cos 2x$ có đạo hàm trên $\\mathbb{R}$.';
const SHORT_TEXT = 'Hàm số $y = \\sin x + \\cos 2x$ có đạo hàm trên $\\mathbb{R}$.';
const STACKED = STACKING_FORMULAS[0][1];

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

async function openPlan(): Promise<Page> {
  const draft = await planDraft('lp-sao-chep', parseMarkdownLite(SHORT));
  const step = draft.activities.hinh_thanh.content!.steps[2];
  step.gv_hs = parseMarkdownLite(`GV viết $${STACKED}$ lên bảng.`);
  const { page } = await openStoredPlan(browser, draft);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], {
    origin: new URL(previewUrl()).origin,
  });
  return page;
}

/** Selects the whole of `paragraph` as a teacher's drag would, and presses Ctrl+C. */
async function copy(page: Page, paragraph: Locator): Promise<{ text: string; html: string }> {
  await paragraph.evaluate((p) => {
    const range = document.createRange();
    range.selectNodeContents(p);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
  });
  await page.keyboard.press('Control+C');
  return page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    const read = async (type: string) =>
      item.types.includes(type) ? (await item.getType(type)).text() : '';
    return { text: await read('text/plain'), html: await read('text/html') };
  });
}

/** The formulas of copied HTML, as the program's own: their sources. */
async function formulasOf(page: Page, html: string): Promise<string[]> {
  return page.evaluate((markup) => {
    const box = document.createElement('div');
    box.innerHTML = markup;
    if (box.querySelector('.katex, math')) return ['drawing copied'];
    return [...box.querySelectorAll('span[data-type="inline-math"]')].map(
      (s) => s.getAttribute('data-latex') ?? '',
    );
  }, html);
}

const count = (text: string, part: string) => text.split(part).length - 1;

/** The text LibreOffice Writer makes of copied HTML, as a paste into it would. */
function inWriter(html: string): string {
  const dir = mkdtempSync(join(tmpdir(), 'mentaro-paste-'));
  try {
    writeFileSync(join(dir, 'copied.html'), `<meta charset="utf-8">${html}`);
    convertTo(dir, [join(dir, 'copied.html')], 'txt:Text (encoded):UTF8', {
      filter: 'HTML (StarWriter)',
    });
    return readFileSync(join(dir, 'copied.txt'), 'utf8')
      .replace(/^\uFEFF/u, '')
      .trim();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A selector of the element that stands for the formula of `latex`. */
const byLatex = (latex: string) => `[data-latex="${latex.replace(/[\\"]/g, '\\$&')}"]`;

test('a paragraph copied from the sheet holds each formula once, and pastes into a field as formulas', async () => {
  const page = await openPlan();
  const sheet = page.getByRole('article', { name: 'Bản xem trước giáo án' });

  const short = await copy(page, sheet.locator('p').filter({ hasText: 'có đạo hàm trên' }));
  expect(short.text).toBe(SHORT_TEXT);
  expect(count(short.text, 'sin')).toBe(1);
  expect(await formulasOf(page, short.html)).toEqual(['y = \\sin x + \\cos 2x', '\\mathbb{R}']);

  // Stacked into lines for its cell: still once.
  const cell = sheet.locator('td p').filter({ has: page.locator(byLatex(STACKED)) });
  const stacked = await copy(page, cell);
  expect(stacked.text).toBe(`GV viết $${STACKED}$ lên bảng.`);
  expect(await formulasOf(page, stacked.html)).toEqual([STACKED]);
  // Pasted into LibreOffice Writer (its reading of the HTML): the formula once, as its source.
  expect(inWriter(stacked.html)).toBe(`GV viết $${STACKED}$ lên bảng.`);

  // Into the first field of an activity, at the end of its text.
  const activity = page.getByRole('region', { name: 'Hoạt động 1: Mở đầu' });
  await activity.getByRole('button', { name: 'Sửa trực tiếp' }).click();
  const field = activity.getByRole('textbox', { name: 'a) Mục tiêu' });
  await field.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Control+V');
  const pasted = field.locator('.kx-editor-math');
  await expect.poll(() => pasted.count()).toBe(1);
  expect(await pasted.first().getAttribute('data-latex')).toBe(STACKED);
  expect(await field.textContent()).not.toContain('$');

  // What the editor copies pastes the same, here into the next field.
  await field.press('Control+A');
  const fromEditor = await (async () => {
    await page.keyboard.press('Control+C');
    return page.evaluate(() => navigator.clipboard.readText());
  })();
  expect(count(fromEditor, `$${STACKED}$`)).toBe(1);
  const next = activity.getByRole('textbox', { name: 'b) Nội dung' });
  await next.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Control+V');
  await expect.poll(() => next.locator(`.kx-editor-math${byLatex(STACKED)}`).count()).toBe(1);
  expect(await next.textContent()).not.toContain('$');
  await page.close();
});
