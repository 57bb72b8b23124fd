// Long formulas and one too large to draw on the A4 lesson-plan preview of a stored draft, in
// a real browser: the long ones are drawn within their paragraph, table cell and the sheet
// (broken where text would, or drawn smaller), the preview never scrolls sideways, and the
// refused one shows its source, labelled, wrapped within the sheet and its table cell. Screenshot: $LESSON_PLAN_SHOTS (default: the system
// temp folder's lesson-plan-page)/formulas.png.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from './browser';
import { openStoredPlan } from './stored-plan';
import {
  draftWithFormulas,
  draftWithWorkedExamples,
  drawnFormulas,
  expectDrawnWithin,
  expectWithinSheet,
  measureDrawnFormulas,
  measureMarkedSources,
} from './formula-draft';
import { BREAKING_FORMULAS, LONG_FORMULAS } from '../web/richdoc/testing/long-formulas';

const SHOTS = process.env.LESSON_PLAN_SHOTS ?? join(tmpdir(), 'lesson-plan-page');
mkdirSync(SHOTS, { recursive: true });

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test('long formulas are drawn within their cell and the sheet; the source of one too large wraps within it', async () => {
  const { page, sheet } = await openStoredPlan(browser, await draftWithFormulas());

  // Every long formula is drawn, in the overview and in the table cells, within its paragraph,
  // its cell and the sheet.
  const drawn = await page.evaluate(drawnFormulas);
  for (const [, latex] of [...BREAKING_FORMULAS, ...LONG_FORMULAS]) expect(drawn).toContain(latex);
  const boxes = await page.evaluate(measureDrawnFormulas);
  expect(boxes.filter((b) => b.cell).length).toBeGreaterThan(BREAKING_FORMULAS.length);
  expectDrawnWithin(boxes);

  // The refused one, twice: its source, labelled as too large, inside its own cell and the
  // sheet.
  const marked = await page.evaluate(measureMarkedSources, '[data-math-error]');
  expect(marked).toHaveLength(2);
  expectWithinSheet(marked);

  await sheet.locator('[data-math-error]').first().scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(SHOTS, 'formulas.png') });
  await page.close();
});

/** Runs in the page: from the first frame after a click, each frame's boxes on the sheet. */
function watchFrames(activityKey: string) {
  const w = window as unknown as { __frames: FrameWatch };
  const activity = document.querySelector(`[aria-labelledby="activity-${activityKey}"]`)!;
  const watch: FrameWatch = { frames: 0, after: 0, moved: [], first: null, done: false };
  w.__frames = watch;
  // Cells, labels, fields (a view, a waiting view or an editor's text) and formulas.
  const boxes = () =>
    [
      ...document.querySelectorAll(
        'article.kx-a4 :is(td, th, .kx-a4-label, .kx-doc, .kx-math, .kx-editor-math, .kx-editor)',
      ),
    ].map((el) => {
      const r = el.getBoundingClientRect();
      return { what: el.className || el.tagName, box: [r.left, r.top, r.width, r.height] };
    });
  const inWindow = ([x, y, width, height]: number[]) =>
    y + height > 0 && y < innerHeight && x + width > 0 && x < innerWidth;
  let clicked = false;
  document.addEventListener('click', () => void (clicked = true), { capture: true, once: true });
  const frame = () => {
    if (clicked) {
      const now = boxes();
      if (!watch.first) watch.first = now;
      else {
        const first = watch.first;
        if (now.length !== first.length)
          watch.moved.push(`${first.length} boxes, then ${now.length}`);
        first.forEach((was, i) => {
          const is = now[i];
          if (!inWindow(was.box) || !is) return;
          if (was.box.some((v, k) => Math.abs(v - is.box[k]) > 0.5)) {
            watch.moved.push(
              `frame ${watch.frames}: ${was.what} ${was.box} → ${is.what} ${is.box}`,
            );
          }
        });
      }
      watch.frames += 1;
      const built = activity.querySelectorAll('[contenteditable="true"]').length === 11;
      if (built && !document.querySelector('.kx-math-pending')) watch.after += 1;
      // A few frames more once all is built and drawn.
      if (watch.after >= 5) watch.done = true;
    }
    if (!watch.done) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

interface FrameWatch {
  frames: number;
  after: number;
  moved: string[];
  first: { what: string; box: number[] }[] | null;
  done: boolean;
}

test('"Sửa trực tiếp" moves nothing in the window while the editors are built, and clicks land in the fields aimed at', async () => {
  const { page, sheet } = await openStoredPlan(browser, await draftWithWorkedExamples());
  const activity = sheet.locator('section[aria-labelledby="activity-hinh_thanh"]');
  const edit = activity.getByRole('button', { name: 'Sửa trực tiếp' });
  await edit.evaluate((b) => b.scrollIntoView({ block: 'start' }));

  // Every frame from the first after the click until every editor is built and drawn.
  await page.evaluate(watchFrames, 'hinh_thanh');
  await edit.click();
  await page.waitForFunction(() => (window as any).__frames.done, null, { timeout: 30_000 });
  const watch = await page.evaluate(() => (window as any).__frames as FrameWatch);
  expect(watch.moved.slice(0, 5)).toEqual([]);
  expect(watch.frames).toBeGreaterThan(5);
  await page.screenshot({ path: join(SHOTS, 'editors-open.png') });
  await activity.getByRole('button', { name: 'Hủy sửa' }).click();

  // Again, and three fields clicked in a row, as soon as they show, a word typed into each.
  await edit.evaluate((b) => b.scrollIntoView({ block: 'start' }));
  await edit.click();
  const aimed = await page.evaluate(() => {
    const fields = [
      ...document.querySelectorAll<HTMLElement>(
        '[aria-labelledby="activity-hinh_thanh"] [data-editor-waiting]',
      ),
    ];
    return fields
      .map((el) => el.getBoundingClientRect())
      .filter((r) => r.top > 0 && r.top + 40 < innerHeight)
      .slice(0, 3)
      .map((r) => [r.left + r.width / 2, r.top + 14]);
  });
  expect(aimed).toHaveLength(3);
  const words = ['K1Q', 'X2Z', 'J3W'];
  for (const [i, [x, y]] of aimed.entries()) {
    await page.mouse.click(x, y);
    await page.keyboard.type(words[i]);
  }
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[aria-labelledby="activity-hinh_thanh"] [contenteditable="true"]')
        .length === 11,
  );
  const landed = await page.evaluate(
    ([points, typed]) =>
      points.map(([x, y], i) => {
        const field = document.elementFromPoint(x, y)?.closest('[contenteditable="true"]');
        const all = document.querySelector('[aria-labelledby="activity-hinh_thanh"]')!.textContent!;
        return [field?.textContent?.includes(typed[i]) ?? false, all.split(typed[i]).length - 1];
      }),
    [aimed, words] as const,
  );
  expect(landed).toEqual(words.map(() => [true, 1]));
  await page.close();
});
