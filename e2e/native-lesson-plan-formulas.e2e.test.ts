// The A4 lesson-plan preview in the real program window (WebKit) with long formulas and one
// too large to draw: the long ones are drawn within their paragraph, cell and the sheet, in
// the view and in the editor, and the marked source of the refused one wraps within its cell
// and the sheet. Screenshot: $LESSON_PLAN_SHOTS (default: the system temp
// folder's lesson-plan-page)/native-formulas.png.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';
import { openStoredPlanNative, storeNativePlan } from './stored-plan';
import {
  draftWithFormulas,
  drawnFormulas,
  expectDrawnWithin,
  expectWithinSheet,
  FORMULA_DRAFT_ID,
  measureDrawnFormulas,
  measureMarkedSources,
  type DrawnBox,
  type MarkedSource,
} from './formula-draft';
import { BREAKING_FORMULAS, LONG_FORMULAS } from '../web/richdoc/testing/long-formulas';

let home: string;
let env: Record<string, string>;
let session: Session | undefined;
const shots = process.env.LESSON_PLAN_SHOTS ?? join(tmpdir(), 'lesson-plan-page');

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-formulas-'));
  mkdirSync(shots, { recursive: true });
  env = storeNativePlan(home, await draftWithFormulas());
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

test('long formulas are drawn within their cell and the sheet; the source of one too large wraps within it', async () => {
  const s = (session = await startProgram({ binary: TEST_PROGRAM, env }));
  await openStoredPlanNative(s, FORMULA_DRAFT_ID);

  const drawn = await s.execute<string[]>(`return (${drawnFormulas})()`);
  for (const [, latex] of [...BREAKING_FORMULAS, ...LONG_FORMULAS]) expect(drawn).toContain(latex);
  expectDrawnWithin(await s.execute<DrawnBox[]>(`return (${measureDrawnFormulas})()`));

  const marked = await s.execute<MarkedSource[]>(`return (${measureMarkedSources})()`);
  expect(marked).toHaveLength(2);
  expectWithinSheet(marked);

  await s.execute(
    `document.querySelector('article.kx-a4 [data-math-error]').scrollIntoView({ block: 'start' })`,
  );
  writeFileSync(join(shots, 'native-formulas.png'), await s.screenshot());
  await s.execute(
    `document.querySelector('[aria-labelledby="activity-hinh_thanh"] tbody tr:nth-child(4) .kx-math').scrollIntoView({ block: 'start' })`,
  );
  writeFileSync(join(shots, 'native-formulas-cell.png'), await s.screenshot());

  // The same in the editor of the activity that holds it.
  const refused = '.kx-editor-math[data-math-error]';
  await s.execute(
    `document.querySelector('[aria-labelledby="activity-hinh_thanh"] .kx-activity__tools button').click()`,
  );
  await s.waitFor(`return !!document.querySelector('${refused}')`);
  const edited = await s.execute<MarkedSource[]>(`return (${measureMarkedSources})(arguments[0])`, [
    refused,
  ]);
  expect(edited).toHaveLength(1);
  expectWithinSheet(edited);
  const editing = await s.execute<DrawnBox[]>(`return (${measureDrawnFormulas})()`);
  expect(editing.filter((b) => b.cell).length).toBeGreaterThan(BREAKING_FORMULAS.length);
  expectDrawnWithin(editing);
});
