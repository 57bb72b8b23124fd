// A full exam's paper and answer key through the exam document builders: 40 multiple-choice,
// 8 true/false and 12 short-answer questions with about 400 formulas in stems, options,
// items and solutions; and the matrix document of a ten-lesson exam. Shared by the
// benchmark in Chromium and the one in WebKitGTK.
import { buildExamDocx } from '../web/export/exam-matrix-document';
import { buildAnswerKeyDocx, buildExamPaperDocx } from '../web/export/exam-paper-documents';
import { fullMatrix } from './exam-matrix-input';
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
  /** The page's first export of paper and key: their code runs for the first time. */
  firstBoth: number;
  /** The matrix document: the first build (after the paper's), then the median. */
  matrixFirst: number;
  matrix: number;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Builds paper and key once, then `rounds` times after a warm-up, then the matrix document
 * the same way; medians in milliseconds.
 */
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
  const first = await once();
  for (let r = 0; r < 3; r++) await once();
  const runs = [];
  for (let r = 0; r < rounds; r++) runs.push(await once());
  const matrixInput = fullMatrix();
  const matrixOnce = async () => {
    const t0 = performance.now();
    const built = await buildExamDocx(matrixInput);
    failures += built.formulaFailures;
    return performance.now() - t0;
  };
  const matrixFirst = await matrixOnce();
  for (let r = 0; r < 3; r++) await matrixOnce();
  const matrix: number[] = [];
  for (let r = 0; r < rounds; r++) matrix.push(await matrixOnce());
  return {
    formulas: count,
    failures,
    kib,
    paper: median(runs.map((r) => r.paper)),
    key: median(runs.map((r) => r.key)),
    both: median(runs.map((r) => r.both)),
    worst: Math.max(...runs.map((r) => r.both)),
    firstBoth: first.both,
    matrixFirst,
    matrix: median(matrix),
  };
}

export function describeExamFigures(where: string, f: ExamDocxFigures, rounds: number): string {
  return [
    `${where}: 60 questions, ${f.formulas} formulas (failed: ${f.failures}), paper + key ${f.kib.toFixed(0)} KiB`,
    `  paper + answer key (median of ${rounds}): ${f.both.toFixed(1)} ms (slowest ${f.worst.toFixed(1)} ms)`,
    `  paper alone: ${f.paper.toFixed(1)} ms, answer key alone: ${f.key.toFixed(1)} ms`,
    `  first paper + answer key of the page: ${f.firstBoth.toFixed(1)} ms`,
    `  matrix + đặc tả: first ${f.matrixFirst.toFixed(1)} ms, median of ${rounds} ${f.matrix.toFixed(1)} ms`,
  ].join('\n');
}
