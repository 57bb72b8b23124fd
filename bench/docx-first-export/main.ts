// A page that exports as the authoring pages do, for bench/docx-first-export.bench.ts. The
// document modules load as the pages load them: on the first export, or ahead once the page
// is idle when the bench calls `benchIdle` as an authoring page opens. Before either, the
// page draws the document's formulas, as the authoring pages show the document they export.
import {
  EXAM_WARM_BUILDS,
  prefetchBuildersWhenIdle,
  WRITER_WARM_BUILDS,
  type WarmBuild,
} from '../../web/export/load-builders';
import { renderFormula } from '../../web/richdoc/formula-drawing';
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
  /** Milliseconds of each idle warm build done before the first export: the page held for each. */
  warmBuilds: number[];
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
    benchShow(kind: ExportKind): void;
    benchIdle(kind: ExportKind): void;
    benchExport(kind: ExportKind, repeats: number): Promise<FirstExportFigures>;
  }
}

const WARM: Record<ExportKind, readonly WarmBuild[]> = {
  'lesson-plan': WRITER_WARM_BUILDS,
  matrix: EXAM_WARM_BUILDS,
  exam: EXAM_WARM_BUILDS,
};

const DOCUMENTS: Record<ExportKind, unknown> = { 'lesson-plan': plan, matrix, exam: paper };

function formulasOf(value: unknown, out: string[] = []): string[] {
  if (Array.isArray(value)) value.forEach((v) => formulasOf(v, out));
  else if (value && typeof value === 'object') {
    const node = value as { type?: string; attrs?: { latex?: unknown } };
    if (node.type === 'inlineMath' && typeof node.attrs?.latex === 'string') {
      out.push(node.attrs.latex);
    } else Object.values(value).forEach((v) => formulasOf(v, out));
  }
  return out;
}

const warmBuilds: number[] = [];

window.benchShow = (kind) => {
  for (const latex of formulasOf(DOCUMENTS[kind])) renderFormula(latex);
};

// The page's own builds, each timed: how long it held the page.
const timed = (builds: readonly WarmBuild[]) =>
  builds.map((build) => async () => {
    const t0 = performance.now();
    const failures = await build();
    warmBuilds.push(performance.now() - t0);
    return failures;
  });

window.benchIdle = (kind) => void prefetchBuildersWhenIdle(PREFETCH[kind], timed(WARM[kind]));

window.benchExport = async (kind, repeats) => {
  const before = [...warmBuilds];
  const first = await once(kind);
  const warm: ExportTimes[] = [];
  for (let r = 0; r < repeats; r++) warm.push(await once(kind));
  return {
    first,
    warm,
    kib: lastBuilt.reduce((n, b) => n + b.bytes.length, 0) / 1024,
    failures: lastBuilt.reduce((n, b) => n + b.formulaFailures, 0),
    warmBuilds: before,
  };
};
