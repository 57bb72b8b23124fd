// A full exam's paper and answer key through the exam document builders: 40 multiple-choice,
// 8 true/false and 12 short-answer questions with about 400 formulas in stems, options,
// items and solutions. Shared by the benchmark in Chromium and the one in WebKitGTK.
import { buildAnswerKeyDocx, buildExamPaperDocx } from '../web/export/exam-paper-documents';
import { fullExam } from './exam-paper-input';

export { fullExam };

export interface ExamDocxFigures {
  formulas: number;
  failures: number;
  kib: number;
  paper: number;
  key: number;
  both: number;
  worst: number;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Builds paper and key `rounds` times after a warm-up; medians in milliseconds. */
export async function runExamDocxBench(rounds: number): Promise<ExamDocxFigures> {
  const { input, formulas: count } = fullExam();
  let kib = 0;
  let failures = 0;
  const once = async () => {
    const t0 = performance.now();
    const paper = await buildExamPaperDocx(input);
    const t1 = performance.now();
    const key = await buildAnswerKeyDocx(input);
    const t2 = performance.now();
    kib = (paper.bytes.length + key.bytes.length) / 1024;
    failures = paper.formulaFailures + key.formulaFailures;
    return { paper: t1 - t0, key: t2 - t1, both: t2 - t0 };
  };
  // The first export of a page also loads the builders; the warm-up stands for that.
  for (let r = 0; r < 3; r++) await once();
  const runs = [];
  for (let r = 0; r < rounds; r++) runs.push(await once());
  return {
    formulas: count,
    failures,
    kib,
    paper: median(runs.map((r) => r.paper)),
    key: median(runs.map((r) => r.key)),
    both: median(runs.map((r) => r.both)),
    worst: Math.max(...runs.map((r) => r.both)),
  };
}

export function describeExamFigures(where: string, f: ExamDocxFigures, rounds: number): string {
  return [
    `${where}: 60 questions, ${f.formulas} formulas (failed: ${f.failures}), paper + key ${f.kib.toFixed(0)} KiB`,
    `  paper + answer key (median of ${rounds}): ${f.both.toFixed(1)} ms (slowest ${f.worst.toFixed(1)} ms)`,
    `  paper alone: ${f.paper.toFixed(1)} ms, answer key alone: ${f.key.toFixed(1)} ms`,
  ].join('\n');
}
