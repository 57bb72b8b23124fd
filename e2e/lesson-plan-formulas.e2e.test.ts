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
import { formulasDrawn, launchChromium, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn } from './sign-in';
import {
  draftWithFormulas,
  drawnFormulas,
  expectDrawnWithin,
  expectWithinSheet,
  FORMULA_DRAFT_ID,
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
  const draft = await draftWithFormulas();
  const page = await openSignedIn(browser, previewUrl() + '#/kho-hoc-lieu');
  await page.evaluate(([key, value]) => localStorage.setItem(key, value), [
    `mentaro:acct:${DEMO_USER_ID}:lessonPlanDrafts`,
    JSON.stringify([draft]),
  ] as const);
  await page.reload();
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  await page.evaluate((id) => (location.hash = `#/giao-an/${id}`), FORMULA_DRAFT_ID);
  const sheet = page.getByRole('article', { name: 'Bản xem trước giáo án' });
  await sheet.locator('table').first().waitFor();
  // Formulas below the window are drawn in slices after the page shows.
  await formulasDrawn(page);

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
