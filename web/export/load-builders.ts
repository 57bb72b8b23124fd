// When the pages load the Word document builders. The builders (and with them the .docx
// writer and the math conversion) stay out of the page until an authoring page has opened;
// once it is idle, the page asks for its builders ahead and runs the writer a few times on
// small documents, each build in an idle moment of its own, so the first export neither
// waits for the chunk nor runs the writer's code for the first time. Each page keeps its own
// `import()` of its builders, so their chunks stay as they were.
import { useEffect } from 'react';
import type { Block, Inline, Mark, RichDoc } from '../richdoc/model';

/** Waits this long for an idle moment before it goes ahead anyway. */
const IDLE_TIMEOUT_MS = 3000;
/** Where the engine has no idle callbacks (WebKitGTK): well after the page's first frames… */
const FALLBACK_DELAY_MS = 800;
/** …and between two small builds, a pause that lets what the teacher does go first. */
const FALLBACK_GAP_MS = 100;
/** Rounds of a page's small builds per session: enough for the engine to compile the hot paths. */
const WARM_ROUNDS = 4;

/**
 * One small build that runs part of a page's document code, in an idle moment of its own;
 * gives the number of formulas that did not convert (none is expected).
 */
export type WarmBuild = () => Promise<number>;

/** Per page's builds, in this session: builds done and the one running. */
const warmStates = new Map<readonly WarmBuild[], { done: number; running: Promise<void> | null }>();

function whenIdle(run: () => void, delay = FALLBACK_DELAY_MS): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, delay);
  return () => clearTimeout(id);
}

/** The shapes of formula that lesson plans and exams hold most. */
const WARM_FORMULAS = [
  '\\frac{x^2 - 1}{\\sqrt{x + 1}} \\le \\int_0^1 f(x)\\,dx',
  '\\lim_{x \\to +\\infty} \\frac{2x + 1}{x - 3} = 2',
  "f'(x) = 3x^2 - 6x, \\; y' = 0 \\Leftrightarrow x = \\pm 1",
  '\\vec{u} = (1; 2; -3), \\left( -\\infty; 2 \\right)',
  '\\sum_{k=1}^{n} k^2, \\; x \\in \\mathbb{R}',
  'f(x)=\\begin{cases} x^2 & x \\ge 0 \\\\ -x & x < 0 \\end{cases}',
  'V = \\frac{1}{3} \\cdot \\text{diện tích đáy} \\cdot h',
];

/**
 * Runs the writer's and the conversion's paths once on a small document: text runs, the
 * common formulas, lists, a table with merged cells and a header row, packed.
 */
async function warmDocument(orientation: 'portrait' | 'landscape'): Promise<number> {
  const [b, { richDocToParagraphs }] = await Promise.all([
    import('./docx-builder'),
    import('./rich-doc-to-docx'),
  ]);
  const counter = { failures: 0 };
  const runs = () =>
    b.inlineRuns(
      [
        { text: 'Ví dụ ', bold: true },
        ...WARM_FORMULAS.map((latex) => ({ latex })),
        { br: true },
        { text: 'kết thúc', italic: true, underline: true, caps: true, size: 24 },
      ],
      counter,
    );
  // Lesson plans and questions are rich documents: marked text, formulas, both kinds of list.
  const text = (t: string, marks?: Mark[]): Inline => ({ type: 'text', text: t, marks });
  const paragraph = (): Block => ({
    type: 'paragraph',
    content: [
      text('Cho hàm số ', [{ type: 'bold' }]),
      ...WARM_FORMULAS.map((latex): Inline => ({ type: 'inlineMath', attrs: { latex } })),
      { type: 'hardBreak' },
      text('kết luận', [{ type: 'italic' }, { type: 'underline' }]),
    ],
  });
  const list = (type: 'bulletList' | 'orderedList'): Block => ({
    type,
    content: [0, 1].map(() => ({ type: 'listItem', content: [paragraph()] })),
  });
  const richDoc: RichDoc = {
    type: 'doc',
    content: [paragraph(), list('bulletList'), list('orderedList')],
  };
  // The same counter as the runs above: every formula that did not convert is counted.
  const ctx = { ...b.createBuildContext(), counter };
  const table = b.docTable(
    [
      [b.textCell('TT', { shade: true, bold: true }), b.textCell('Nội dung', { span: 2 })],
      [b.textCell('1', { vMerge: 'restart' }), b.textCell('a'), b.textCell('b', { width: 30 })],
      [b.textCell('', { vMerge: 'continue' }), b.textCell('c'), b.textCell('d')],
    ],
    { bordered: true, columnWidths: [800, 3000, 3000], headerRows: 1 },
  );
  await b.buildDocument({
    title: 'warm',
    orientation,
    children: [
      b.docParagraph(runs(), { align: 'center', keepNext: true }),
      b.docParagraph(runs(), { list: 'number', listInstance: 1 }),
      b.textParagraph('Mục', { list: 'bullet', listInstance: 2 }),
      ...richDocToParagraphs(richDoc, ctx),
      table,
      b.pageBreakParagraph(),
    ],
  });
  return counter.failures;
}

/** The lesson-plan page's small builds: the writer in both orientations. */
export const WRITER_WARM_BUILDS: readonly WarmBuild[] = [
  () => warmDocument('portrait'),
  () => warmDocument('landscape'),
];

/** The exam page's: the writer's, then a small exam's paper and answer key. */
const examDocuments = () => import('./warm-exam-documents');
export const EXAM_WARM_BUILDS: readonly WarmBuild[] = [
  ...WRITER_WARM_BUILDS,
  async () => (await examDocuments()).warmExamPaper(),
  async () => (await examDocuments()).warmAnswerKey(),
];

/**
 * Once the page is idle after it opens: loads the page's builders and, as long as the
 * session has not done so, runs the page's small builds, each in an idle moment of its own.
 * Failures are left to the export that needs the module.
 */
export function prefetchBuildersWhenIdle(
  load: () => Promise<unknown>,
  builds: readonly WarmBuild[] = WRITER_WARM_BUILDS,
): () => void {
  let closed = false;
  let cancel = () => {};
  let state = warmStates.get(builds);
  if (!state) warmStates.set(builds, (state = { done: 0, running: null }));
  const progress = state;
  const total = WARM_ROUNDS * builds.length;
  const warmNext = (delay = FALLBACK_GAP_MS) => {
    if (closed || progress.done >= total) return;
    cancel = whenIdle(() => {
      if (progress.running) {
        void progress.running.finally(() => warmNext());
        return;
      }
      progress.running = builds[progress.done % builds.length]()
        .then(() => void (progress.done += 1))
        .catch(() => void (progress.done = total))
        .finally(() => {
          progress.running = null;
          warmNext();
        });
    }, delay);
  };
  cancel = whenIdle(() => {
    void load()
      .then(() => warmNext(0))
      .catch(() => undefined);
  });
  return () => {
    closed = true;
    cancel();
  };
}

/** An authoring page's builders, asked for ahead and warmed while the page is shown. */
export function usePrefetchBuilders(
  load: () => Promise<unknown>,
  builds?: readonly WarmBuild[],
): void {
  useEffect(() => prefetchBuildersWhenIdle(load, builds), [load, builds]);
}
