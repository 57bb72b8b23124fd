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
