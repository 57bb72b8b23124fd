// A real reader: LibreOffice opens a built document with formulas and prints it to PDF;
// the PDF's text must carry the formulas' characters, not their LaTeX source, never
// LibreOffice's formula error mark (¿), its empty placeholder box (❑) or a sign the source
// does not hold, and its Vietnamese words whole.
// MENTARO_KEEP_DOCX=<folder> keeps the .docx and the .pdf there to look at
// (tools/render-docx.sh turns the pages into pictures).
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseMarkdownLite } from '../richdoc/markup';
import { LONG_FORMULAS } from '../richdoc/testing/long-formulas';
import {
  buildDocument,
  createBuildContext,
  docParagraph,
  docTable,
  inlineRuns,
  inTableContext,
  textCell,
  textParagraph,
} from './docx-builder';
import { richDocToParagraphs } from './rich-doc-to-docx';
import { FORMULA_CASES } from './testing/formula-cases';
import { convertToPdf } from './testing/libreoffice';

const FORMULAS = [
  '\\frac{a+1}{b}',
  'x^2',
  '\\sqrt[3]{x}',
  '\\sum_{i=1}^{n} i',
  '\\int_0^1 f(x)\\,dx',
  '\\vec{u}',
  '\\bar{x}',
  '\\overline{AB}',
  '\\mathbb R',
  '\\lim_{x \\to 0} \\frac{\\sin x}{x}',
  '\\left( \\frac{1}{2} \\right)',
  'f(x)=\\begin{cases} x^2 & x \\ge 0 \\\\ -x & x < 0 \\end{cases}',
  'V = \\frac{1}{3} \\cdot \\text{diện tích đáy} \\cdot h',
  // Physics and chemistry as teachers write them.
  'a = 2\\,\\text{m/s}^2',
  'pH = -\\log[H^+]',
  'CH_3COOH \\rightleftharpoons CH_3COO^- + H^+',
  'x^{2}-5x+6=0 \\Leftrightarrow \\left[\\begin{array}{l}x=2\\\\x=3\\end{array}\\right.',
  ...FORMULA_CASES.map(([latex]) => latex).filter((latex) => latex !== ''),
  // Wider than the page.
  ...LONG_FORMULAS.map(([, latex]) => latex),
];
const UNSUPPORTED = '\\begin{aligned}a&=b\\\\c&=d\\end{aligned}';

let dir: string;
let text: string;
let failures: number;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'docx-reader-'));
  const ctx = createBuildContext();
  const body = [
    textParagraph('I. MỤC TIÊU', { bold: true, align: 'left', spaceBefore: 120 }),
    ...FORMULAS.map((latex, i) =>
      docParagraph(inlineRuns([{ text: `Công thức ${i + 1}: ` }, { latex }], ctx.counter)),
    ),
    ...richDocToParagraphs(
      parseMarkdownLite(`Hệ $${UNSUPPORTED}$ chưa chuyển được.\n- Ý một $y=2x$\n- Ý hai`),
      ctx,
    ),
    docTable(
      [
        [
          textCell('Hoạt động của GV – HS', { bold: true, shade: true }),
          textCell('Dự kiến sản phẩm', { bold: true, shade: true }),
        ],
        [
          {
            children: richDocToParagraphs(
              parseMarkdownLite('Tính $\\int_1^2 x\\,dx$'),
              inTableContext(ctx),
            ),
          },
          {
            children: richDocToParagraphs(
              parseMarkdownLite('Kết quả $\\frac{3}{2}$'),
              inTableContext(ctx),
            ),
          },
        ],
      ],
      { bordered: true, columnWidths: [4550, 4550], headerRows: 1 },
    ),
  ];
  failures = ctx.counter.failures;
  const file = join(dir, 'cong-thuc.docx');
  writeFileSync(
    file,
    await buildDocument({ title: 'Công thức', orientation: 'portrait', children: body }),
  );
  convertToPdf(dir, [file]);
  text = execFileSync('pdftotext', [join(dir, 'cong-thuc.pdf'), '-'], { encoding: 'utf8' });
  const keep = process.env.MENTARO_KEEP_DOCX;
  if (keep) {
    mkdirSync(keep, { recursive: true });
    for (const name of ['cong-thuc.docx', 'cong-thuc.pdf']) {
      copyFileSync(join(dir, name), join(keep, name));
    }
  }
}, 150_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

test('LibreOffice reads every formula as an equation, without its error mark', () => {
  expect(failures).toBe(1);
  expect(text).not.toContain('¿');
  expect(text).not.toContain('❑');
  // An alignment mark read as a logical and.
  expect(text).not.toContain('∧');
  for (const word of [
    'đáy',
    'chóp',
    'ĐÁY',
    'ưu',
    'Diện tích',
    'hoặc',
    'khi',
    '3 số',
    'ẤẦẨẪẬ',
    'Fe(CN)',
    '___________',
  ]) {
    expect(text, word).toContain(word);
  }
  expect(text).toContain('I. MỤC TIÊU');
  expect(text).toContain('Hoạt động của GV – HS');
  for (const chars of ['∑', '∫', '√', 'ℝ', 'lim', 'diện tích đáy', 'u⃗']) {
    expect(text, chars).toContain(chars);
  }
  // No LaTeX of a converted formula reached the page; the one it cannot take is printed.
  for (const source of [
    '\\frac',
    '\\sum',
    '\\int',
    '\\sqrt',
    '\\vec',
    '\\mathbb',
    'cases',
    'matrix',
    '\\text',
  ]) {
    expect(text, source).not.toContain(source);
  }
  expect(text).toContain(UNSUPPORTED);
});
