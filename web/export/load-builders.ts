// When the pages load the Word document builders. The builders (and with them the .docx
// writer and the math conversion) stay out of the page until an authoring page has opened;
// once it is idle, the page asks for its builders ahead and runs the writer once on a small
// document, so the first export neither waits for the chunk nor compiles its code. Each page
// keeps its own `import()` of its builders, so their chunks stay as they were.
import { useEffect } from 'react';

/** Waits this long for an idle moment before it goes ahead anyway. */
const IDLE_TIMEOUT_MS = 3000;
/** Where the engine has no idle callbacks: well after the page's first frames. */
const FALLBACK_DELAY_MS = 800;

let warmed: Promise<void> | null = null;

function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(run, FALLBACK_DELAY_MS);
  return () => clearTimeout(id);
}

/**
 * Runs the writer's and the conversion's paths once on a small document: text runs, a
 * formula, a list, a table with merged cells and a header row, both orientations, packed.
 */
export async function warmBuilder(): Promise<void> {
  const b = await import('./docx-builder');
  const counter = { failures: 0 };
  const runs = () =>
    b.inlineRuns(
      [
        { text: 'Ví dụ ', bold: true },
        { latex: '\\frac{x^2 - 1}{\\sqrt{x + 1}} \\le \\int_0^1 f(x)\\,dx' },
        { br: true },
        { text: 'kết thúc', italic: true, underline: true, caps: true, size: 24 },
      ],
      counter,
    );
  for (const orientation of ['portrait', 'landscape'] as const) {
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
        table,
        b.pageBreakParagraph(),
      ],
    });
  }
}

/**
 * Once the page is idle after it opens: loads the page's builders and, once in the session,
 * warms the writer. Failures are left to the export that needs the module.
 */
export function prefetchBuildersWhenIdle(load: () => Promise<unknown>): () => void {
  let cancel = whenIdle(() => {
    void load()
      .then(() => {
        if (warmed) return;
        // The warm-up takes the next idle moment of its own, not the one of the fetch.
        cancel = whenIdle(() => {
          warmed ??= warmBuilder().catch(() => {
            warmed = null;
          });
        });
      })
      .catch(() => undefined);
  });
  return () => cancel();
}

/** An authoring page's builders, asked for ahead while the page is shown. */
export function usePrefetchBuilders(load: () => Promise<unknown>): void {
  useEffect(() => prefetchBuildersWhenIdle(load), [load]);
}
