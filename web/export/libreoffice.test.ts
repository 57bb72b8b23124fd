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
import { formulaToWordMath } from './latex-to-word-math';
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

const terms = (n: number) => Array.from({ length: n }, (_, i) => `r_{${i + 1}}`).join(' + ');
/**
 * Stacks on stacks, among braces, limits and accents, and groups left open, which a long
 * formula's cut lines hold too: each is drawn, or printed as its source and counted.
 */
const STACKS_AND_OPEN_GROUPS = [
  '\\overset{1}{\\overset{2}{x}}',
  '\\underset{1}{\\underset{2}{x}}',
  '\\stackrel{a}{\\stackrel{b}{=}}',
  '\\overset{a}{\\overset{b}{\\overset{c}{x}}}',
  '\\overset{1}{\\overset{2}{x}} + \\underset{1}{\\underset{2}{y}}',
  '\\overset{1}{\\underset{2}{x}}',
  '\\sqrt{\\overset{1}{\\overset{2}{x}}}',
  '\\frac{\\overset{1}{\\overset{2}{x}}}{y}',
  '(\\overset{1}{\\overset{2}{x}})^2',
  'x^{\\overset{1}{\\overset{2}{x}}}',
  '\\overset{1}{\\xrightarrow{t}}',
  '\\overset{1}{\\overset{\\frown}{AB}}',
  '\\underline{\\underline{x}}',
  '\\mathop{\\overset{1}{x}}\\limits^{2}',
  '\\stackrel{\\text{Cô-si}}{\\stackrel{a,b>0}{\\ge}}',
  '\\underset{n}{\\underbrace{a+b}}',
  '\\overset{1}{\\overbrace{a+b}^{n}}',
  '\\underbrace{\\underbrace{a+b}_{n}+c}_{m}',
  '\\lim_{x \\to 0} \\overset{1}{\\overset{2}{x}}',
  '\\overset{1}{\\lim_{x \\to 0}} x',
  '\\sum_{\\underset{1}{i}}^{\\overset{1}{n}} i',
  '\\vec{\\overset{1}{x}}',
  '\\overset{1}{\\hat{x}}',
  '\\overline{\\underset{1}{\\underset{2}{x}}}',
  '\\begin{pmatrix}\\overset{1}{\\overset{2}{x}} & 2\\end{pmatrix}',
  '\\begin{cases}\\overset{1}{\\overset{2}{x}} & x > 0 \\\\ 0 & x \\le 0\\end{cases}',
  '\\left.\\overset{1}{\\overset{2}{x}}\\right|_{0}',
  // Not converted: printed as its source, and counted.
  '\\xleftarrow[a]{b}',
  '\\left( x \\right.',
  '\\left. x \\right)',
  '\\overset{1}{\\left( x \\right.}',
  `\\left( q + ${terms(24)} \\right.`,
  `\\left. q + ${terms(24)} \\right) = 0`,
  `p = \\bigl( q + ${terms(24)} \\bigr) + s`,
  `p = \\Bigl[ q + ${terms(24)} \\Bigr] + s`,
];

let dir: string;
let text: string;
let raw: string;
let failures: number;
/** The family's own count of formulas that could not be converted. */
let familyFailures: number;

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
  // The family in the text column and in a cell a quarter of it wide, where the long ones are
  // cut into lines.
  const family = { failures: 0 };
  const tagged = (tag: string, width?: number) =>
    STACKS_AND_OPEN_GROUPS.map((latex, i) =>
      docParagraph(
        inlineRuns([{ text: `${tag} ${i}: ` }, { latex }, { text: ' hết' }], family, width),
        {
          inTable: width !== undefined,
        },
      ),
    );
  body.push(
    ...tagged('Họ'),
    docTable([[{ children: tagged('Ô', 2338 - 160) }, { children: [] }]], {
      bordered: true,
      columnWidths: [2338, 7017],
    }),
  );
  familyFailures = family.failures;
  failures = ctx.counter.failures;
  const file = join(dir, 'cong-thuc.docx');
  writeFileSync(
    file,
    await buildDocument({ title: 'Công thức', orientation: 'portrait', children: body }),
  );
  convertToPdf(dir, [file]);
  text = execFileSync('pdftotext', [join(dir, 'cong-thuc.pdf'), '-'], { encoding: 'utf8' });
  // In the order it is written: a formula's glyphs stay with its paragraph.
  raw = execFileSync('pdftotext', ['-raw', join(dir, 'cong-thuc.pdf'), '-'], { encoding: 'utf8' });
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

test('stacks on stacks and groups left open: each drawn without the error mark, or counted', () => {
  const unconverted = STACKS_AND_OPEN_GROUPS.filter((latex) => !formulaToWordMath(latex).ok);
  expect(unconverted).toEqual(['\\xleftarrow[a]{b}']);
  // Once in the column, once in the cell.
  expect(familyFailures).toBe(2 * unconverted.length);
  const printed = raw.split(/(Họ|Ô) (\d+):\s/u);
  const paragraphs = new Map<string, string>();
  for (let k = 1; k < printed.length; k += 3) {
    paragraphs.set(`${printed[k]} ${printed[k + 1]}`, printed[k + 2].replace(/\s+/gu, ''));
  }
  STACKS_AND_OPEN_GROUPS.forEach((latex, i) => {
    for (const tag of ['Họ', 'Ô']) {
      const paragraph = paragraphs.get(`${tag} ${i}`) ?? '';
      expect(paragraph, `${tag} ${i}: ${latex}`).toMatch(/hết/u);
      expect(paragraph, `${tag} ${i}: ${latex}`).not.toContain('¿');
      if (unconverted.includes(latex)) expect(paragraph).toContain(latex.replace(/\s+/gu, ''));
    }
  });
  // A group left open and cut into lines opens with its bracket.
  const open = STACKS_AND_OPEN_GROUPS.findIndex((latex) => latex.startsWith('\\left( q'));
  for (const tag of ['Họ', 'Ô']) expect(paragraphs.get(`${tag} ${open}`)).toMatch(/^\(q\+r1\+/u);
});
