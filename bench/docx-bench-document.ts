// A full lesson plan's worth of Word document through the A4 builder: header table, three
// sections of rich text, four long activities each with its steps table, about 100
// formulas in all. Shared by the benchmark in jsdom and the one in Chromium.
import { parseMarkdownLite } from '../web/richdoc/markup';
import {
  buildDocument,
  createBuildContext,
  docTable,
  inTableContext,
  nextListInstance,
  textCell,
  textParagraph,
  type CellSpec,
  type DocxBlock,
} from '../web/export/docx-builder';
import { latexToWordMath } from '../web/export/latex-to-word-math';
import { richDocToParagraphs } from '../web/export/rich-doc-to-docx';
import { formulasWritten, lessonPlan, SENTENCE } from './lesson-plan-text';

export { lessonPlan };

export function body(plan: ReturnType<typeof lessonPlan>, ctx = createBuildContext()): DocxBlock[] {
  const out: DocxBlock[] = [];
  const header: CellSpec[] = [
    {
      width: 40,
      children: ['SỞ GD&ĐT HÀ NỘI', 'TRƯỜNG THPT LÊ QUÝ ĐÔN'].map((t) =>
        textParagraph(t, { inTable: true, align: 'center', size: 24, bold: true }),
      ),
    },
    {
      width: 60,
      children: [
        textParagraph('Cộng hoà xã hội chủ nghĩa Việt Nam', {
          inTable: true,
          align: 'center',
          size: 24,
          bold: true,
          caps: true,
        }),
        textParagraph('Độc lập - Tự do - Hạnh phúc', { inTable: true, align: 'center', size: 24 }),
      ],
    },
  ];
  out.push(docTable([header], { bordered: false, columnWidths: [3740, 5614] }));
  out.push(textParagraph('KẾ HOẠCH BÀI DẠY', { bold: true, align: 'center', spaceBefore: 240 }));
  out.push(textParagraph('I. MỤC TIÊU', { bold: true, align: 'left', spaceBefore: 120 }));
  const outcomes = nextListInstance(ctx);
  for (let i = 0; i < 5; i++) {
    out.push(textParagraph(SENTENCE, { list: 'bullet', listInstance: outcomes }));
  }
  for (const text of plan.overview) out.push(...richDocToParagraphs(parseMarkdownLite(text), ctx));
  out.push(
    textParagraph('III. TIẾN TRÌNH DẠY HỌC', { bold: true, align: 'left', spaceBefore: 120 }),
  );
  for (const activity of plan.activities) {
    out.push(textParagraph(activity.title, { bold: true, align: 'left' }));
    for (const field of activity.fields) {
      out.push(...richDocToParagraphs(parseMarkdownLite(field), ctx));
    }
    const cell = inTableContext(ctx);
    const rows: CellSpec[][] = [
      [
        textCell('Hoạt động của GV – HS', { bold: true, shade: true }),
        textCell('Dự kiến sản phẩm', { bold: true, shade: true }),
      ],
    ];
    for (const [label, gv, dk] of activity.steps) {
      rows.push([textCell(label, { span: 2, shade: true, bold: true, align: 'left' })]);
      rows.push([
        { children: richDocToParagraphs(parseMarkdownLite(gv), cell) },
        { children: richDocToParagraphs(parseMarkdownLite(dk), cell) },
      ]);
    }
    out.push(docTable(rows, { bordered: true, columnWidths: [4550, 4550], headerRows: 1 }));
  }
  return out;
}

export function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export async function time(fn: () => unknown): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

export interface DocxBenchFigures {
  formulas: number;
  failures: number;
  kib: number;
  total: number;
  assemble: number;
  math: number;
}

/** Builds the document `rounds` times after a warm-up; medians in milliseconds. */
export async function runDocxBench(rounds: number): Promise<DocxBenchFigures> {
  const plan = lessonPlan();
  const formulas = formulasWritten();
  const sources = [
    ...plan.overview,
    ...plan.activities.flatMap((a) => [...a.fields, ...a.steps.flatMap((s) => [s[1], s[2]])]),
  ].flatMap((t) => [...t.matchAll(/\$([^$\n]+)\$/g)].map((m) => m[1]));

  let bytes = 0;
  let failures = 0;
  const full = async () => {
    const ctx = createBuildContext();
    const out = await buildDocument({
      title: 'Bài 1',
      orientation: 'portrait',
      children: body(plan, ctx),
    });
    bytes = out.length;
    failures = ctx.counter.failures;
  };
  for (let r = 0; r < 5; r++) await full();

  const totals: number[] = [];
  const assemble: number[] = [];
  const math: number[] = [];
  for (let r = 0; r < rounds; r++) {
    totals.push(await time(full));
    assemble.push(await time(() => body(plan)));
    math.push(await time(() => sources.forEach(latexToWordMath)));
  }
  return {
    formulas,
    failures,
    kib: bytes / 1024,
    total: median(totals),
    assemble: median(assemble),
    math: median(math),
  };
}

export function describeFigures(where: string, f: DocxBenchFigures, rounds: number): string {
  return [
    `${where}: ${f.formulas} formulas (failed: ${f.failures}), document ${f.kib.toFixed(0)} KiB`,
    `Full build, rich text to packed .docx (median of ${rounds}): ${f.total.toFixed(1)} ms`,
    `  of which paragraphs and tables (formulas included): ${f.assemble.toFixed(1)} ms`,
    `  of which the formula conversion alone: ${f.math.toFixed(1)} ms`,
    `  packing (the rest): ${(f.total - f.assemble).toFixed(1)} ms`,
  ].join('\n');
}
