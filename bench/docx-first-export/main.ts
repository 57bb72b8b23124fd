// A page that exports as the authoring pages do, for bench/docx-first-export.bench.ts. The
// document modules load as the pages load them: on the first export, or ahead once the page
// is idle when the bench calls `benchIdle` as an authoring page opens.
import { prefetchBuildersWhenIdle } from '../../web/export/load-builders';
import { fullExam } from '../exam-paper-input';
import { fullMatrix } from '../exam-matrix-input';
import { fullPlanState } from '../lesson-plan-state';

export type ExportKind = 'lesson-plan' | 'matrix' | 'exam';

/** Milliseconds of one export: each document of it, and the whole. */
export interface ExportTimes {
  parts: number[];
  total: number;
}

export interface FirstExportFigures {
  first: ExportTimes;
  warm: ExportTimes[];
  kib: number;
  failures: number;
}

const loadLessonPlanDocx = () => import('../../web/export/lesson-plan-docx');
const loadExamMatrixDocx = () => import('../../web/export/exam-matrix-document');
const loadExamPaperDocx = () => import('../../web/export/exam-paper-documents');

const plan = fullPlanState();
const matrix = fullMatrix();
const { input: paper } = fullExam();

interface Built {
  bytes: Uint8Array;
  formulaFailures: number;
}

// Each export is what the page's build action does: load the module, then build.
const EXPORTS: Record<ExportKind, Array<() => Promise<Built>>> = {
  'lesson-plan': [async () => (await loadLessonPlanDocx()).buildLessonPlanDocx(plan)],
  matrix: [async () => (await loadExamMatrixDocx()).buildExamDocx(matrix)],
  // The exam page's paper and then its answer key.
  exam: [
    async () => (await loadExamPaperDocx()).buildExamPaperDocx(paper),
    async () => (await loadExamPaperDocx()).buildAnswerKeyDocx(paper),
  ],
};

const PREFETCH: Record<ExportKind, () => Promise<unknown>> = {
  'lesson-plan': loadLessonPlanDocx,
  matrix: () => Promise.all([loadExamMatrixDocx(), loadExamPaperDocx()]),
  exam: () => Promise.all([loadExamMatrixDocx(), loadExamPaperDocx()]),
};

let lastBuilt: Built[] = [];

async function once(kind: ExportKind): Promise<ExportTimes> {
  const parts: number[] = [];
  lastBuilt = [];
  for (const build of EXPORTS[kind]) {
    const t0 = performance.now();
    lastBuilt.push(await build());
    parts.push(performance.now() - t0);
  }
  return { parts, total: parts.reduce((a, b) => a + b, 0) };
}

declare global {
  interface Window {
    benchIdle(kind: ExportKind): void;
    benchExport(kind: ExportKind, warmRounds: number): Promise<FirstExportFigures>;
  }
}

window.benchIdle = (kind) => void prefetchBuildersWhenIdle(PREFETCH[kind]);

window.benchExport = async (kind, warmRounds) => {
  const first = await once(kind);
  const warm: ExportTimes[] = [];
  for (let r = 0; r < warmRounds; r++) warm.push(await once(kind));
  return {
    first,
    warm,
    kib: lastBuilt.reduce((n, b) => n + b.bytes.length, 0) / 1024,
    failures: lastBuilt.reduce((n, b) => n + b.formulaFailures, 0),
  };
};
