// A full lesson plan as the page holds it: the overview and four long activities, with
// exactly 100 formulas, built into its Word document by buildLessonPlanDocx. Shared by
// the benchmark in the browsers.
import { buildLessonPlanDocx } from '../web/export/lesson-plan-docx';
import { median, time } from './docx-bench-document';
import { fullPlanState } from './lesson-plan-state';

export { FORMULAS, fullPlanState } from './lesson-plan-state';

export interface LessonPlanDocxFigures {
  formulas: number;
  failures: number;
  kib: number;
  /** The page's first build: its code runs for the first time. */
  first: number;
  median: number;
  p90: number;
  fileName: string;
}

/** Builds the document once, then `rounds` times after a warm-up; milliseconds. */
export async function runLessonPlanDocxBench(rounds: number): Promise<LessonPlanDocxFigures> {
  const state = fullPlanState();
  const formulas = JSON.stringify(state).match(/"inlineMath"/g)?.length ?? 0;
  let last!: Awaited<ReturnType<typeof buildLessonPlanDocx>>;
  const first = await time(async () => (last = await buildLessonPlanDocx(state)));
  for (let r = 0; r < 5; r++) last = await buildLessonPlanDocx(state);
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    times.push(await time(async () => (last = await buildLessonPlanDocx(state))));
  }
  const sorted = [...times].sort((a, b) => a - b);
  return {
    formulas,
    failures: last.formulaFailures,
    kib: last.bytes.length / 1024,
    first,
    median: median(times),
    p90: sorted[Math.floor(sorted.length * 0.9)],
    fileName: last.fileName,
  };
}

export function describeLessonPlanFigures(where: string, f: LessonPlanDocxFigures, rounds: number) {
  return (
    `${where}: buildLessonPlanDocx of a full plan, ${f.formulas} formulas (failed: ${f.failures}), ` +
    `${f.fileName} ${f.kib.toFixed(0)} KiB; first build of the page ${f.first.toFixed(1)} ms, ` +
    `then median of ${rounds} ${f.median.toFixed(1)} ms, ` +
    `90th percentile ${f.p90.toFixed(1)} ms (target ≤ 150 ms)`
  );
}
