// A real reader for the lesson-plan document: LibreOffice prints a full plan to PDF; the
// PDF's text carries the plan's headings and the formulas' characters, never their LaTeX
// source and never LibreOffice's formula error mark (¿); long formulas print whole, within the
// text column and their table cell, those that cannot break as well.
// MENTARO_KEEP_DOCX=<folder> keeps the .docx and the .pdf there to look at
// (tools/render-docx.sh turns the pages into pictures).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { PROFILE } from '../lesson-plan/testing/fixtures';
import { fullPlan } from '../lesson-plan/testing/full-plan';
import { parseMarkdownLite } from '../richdoc/markup';
import { BREAKING_FORMULAS, LONG_FORMULAS, TEXT_SENTENCE } from '../richdoc/testing/long-formulas';
import {
  CELL_MARGIN,
  MARGIN_LEFT,
  MARGIN_RIGHT,
  MARGIN_TOP,
  PAGE_WIDTH,
  TEXT_WIDTH,
} from './docx-builder';
import { buildLessonPlanDocx } from './lesson-plan-docx';
import { convertToPdf } from './testing/libreoffice';

const terms = (n: number, term: (i: number) => string) =>
  Array.from({ length: n }, (_, i) => term(i + 1)).join(' + ');

const outcomes = Array.from({ length: 36 }, (_, i) => `(${(i % 6) + 1}; ${Math.floor(i / 6) + 1})`);

/** Formulas wider than the page: some break after operators, some cannot break at all. */
const WIDE_FORMULAS: readonly (readonly [name: string, latex: string])[] = [
  ...BREAKING_FORMULAS,
  // A 40-term radicand, a group in braces and one in \left( \right).
  ...LONG_FORMULAS.slice(1),
  [
    'a fraction of two 30-term sums',
    `\\frac{${terms(30, (i) => `a_{${i}}`)}}{${terms(30, (i) => `b_{${i}}`)}}`,
  ],
  ['a 40-term sum in plain brackets', `T = (${terms(40, (i) => `x_{${i}}`)})^2`],
  [
    'a piecewise definition with a 24-term case',
    `f(x) = \\begin{cases} ${terms(24, (i) => `a_{${i}} x^{${i}}`)} & x \\ge 0 \\\\ ` +
      '0 & x < 0 \\end{cases}',
  ],
  ['the 36 outcomes of two dice', `\\Omega = \\{${outcomes.join(', ')}\\}`],
];

/** A word as pdftotext reads it, its page, and its top and right edges in points. */
interface Word {
  text: string;
  page: number;
  top: number;
  right: number;
  bottom: number;
}

let dir: string;
let pdf: string;
let text: string;
let words: Word[];
let pages: number;
let failures: number;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lesson-plan-reader-'));
  const plan = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội' });
  // A teacher's own formulas, one of them with Vietnamese words inside.
  const mo = plan.activities.mo_dau;
  plan.activities.mo_dau = {
    ...mo,
    content: {
      ...mo.content!,
      san_pham: parseMarkdownLite(
        'Thể tích $V = \\frac{1}{3} \\cdot \\text{diện tích đáy} \\cdot h$ và $\\sqrt[3]{27} = 3$; ' +
          'hàm số đồng biến trên $[1; 3)$ và $(x + 1)^2 \\ge 0$.',
      ),
    },
  };
  // Formulas wider than the page, in the text column and in a step's cell (with nothing beside
  // it, so the cell's text reads as one).
  const long = (lead: string) =>
    [...WIDE_FORMULAS.map(([, latex]) => `${lead} $${latex}$ xong.`), '\nHết phần.'].join('\n');
  plan.overview.content = {
    ...plan.overview.content!,
    competencies: parseMarkdownLite(long('- Công thức')),
  };
  const hinh = plan.activities.hinh_thanh.content!;
  hinh.steps[1] = {
    ...hinh.steps[1],
    gv_hs: parseMarkdownLite(long('\n\nGV viết')),
    du_kien: { type: 'doc', content: [] },
  };
  const built = await buildLessonPlanDocx(plan);
  failures = built.formulaFailures;
  const file = join(dir, built.fileName);
  writeFileSync(file, built.bytes);
  convertToPdf(dir, [file]);
  pdf = join(dir, built.fileName.replace(/\.docx$/, '.pdf'));
  text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  // In the order they are printed: a formula's lines stay together, with its paragraph.
  const boxes = execFileSync('pdftotext', ['-raw', '-bbox', pdf, '-'], { encoding: 'utf8' });
  words = boxes.split('<page ').flatMap((page, n) =>
    [
      ...page.matchAll(
        /<word xMin="[\d.]+" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</gu,
      ),
    ].map(([, top, right, bottom, word]) => ({
      page: n,
      top: Number(top),
      right: Number(right),
      bottom: Number(bottom),
      text: unescapeXml(word),
    })),
  );
  pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))![1]);
  const keep = process.env.MENTARO_KEEP_DOCX;
  if (keep) {
    mkdirSync(keep, { recursive: true });
    copyFileSync(file, join(keep, built.fileName));
    copyFileSync(pdf, join(keep, built.fileName.replace(/\.docx$/, '.pdf')));
  }
}, 150_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

test('LibreOffice prints the plan with its headings and its formulas as equations', () => {
  expect(failures).toBe(0);
  expect(pages).toBeGreaterThan(2);
  expect(text).not.toContain('¿');
  for (const heading of [
    'SỞ GD&ĐT HÀ NỘI',
    'TRƯỜNG THPT CHU VĂN AN',
    'CỘNG HÒA XÃ HỘI CHỦ NGHĨA VIỆT NAM',
    'Độc lập - Tự do - Hạnh phúc',
    'Hà Nội, ngày 20 tháng 11 năm 2026',
    'Họ và tên giáo viên: Nguyễn Thị Lan',
    'KẾ HOẠCH BÀI DẠY',
    'BÀI 1. TÍNH ĐƠN ĐIỆU VÀ CỰC TRỊ CỦA HÀM SỐ',
    'I. MỤC TIÊU',
    '1. Về kiến thức',
    '2. Về năng lực',
    'Năng lực số:',
    '3. Về phẩm chất',
    'II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU',
    'Công cụ số:',
    'III. TIẾN TRÌNH DẠY HỌC',
    'Hoạt động 1: Mở đầu',
    'Hoạt động 2: Hình thành kiến thức mới',
    'Hoạt động 3: Luyện tập',
    'Hoạt động 4: Vận dụng',
    'd) Tổ chức thực hiện',
    'Hoạt động của GV – HS',
    'Bước 4: Kết luận, nhận định',
  ]) {
    expect(text, heading).toContain(heading);
  }
  // What the demo plan's formulas and the teacher's own print as.
  for (const chars of ['⇔', '±', '∞', 'diện tích đáy', '√', '≥']) {
    expect(text, chars).toContain(chars);
  }
  for (const source of [
    '\\Leftrightarrow',
    '\\pm',
    '\\infty',
    '\\frac',
    '\\text',
    '\\sqrt',
    '^2',
    '$',
  ]) {
    expect(text, source).not.toContain(source);
  }
});

const unescapeXml = (s: string) =>
  s.replace(/&(lt|gt|quot|apos|amp);/gu, (_, e: string) =>
    e === 'lt' ? '<' : e === 'gt' ? '>' : e === 'quot' ? '"' : e === 'apos' ? "'" : '&',
  );

/** Pages of a PDF in grey, 40 dots an inch: their width and rows of pixels. */
function greyPages(file: string): { width: number; rows: Uint8Array[] }[] {
  const prefix = join(dir, 'grey');
  execFileSync('pdftoppm', ['-gray', '-r', '40', file, prefix]);
  return readdirSync(dir)
    .filter((name) => name.startsWith('grey') && name.endsWith('.pgm'))
    .sort()
    .map((name) => {
      const bytes = readFileSync(join(dir, name));
      // P5, width, height, 255, one byte per pixel.
      const [, w, h] = /^P5\s+(\d+)\s+(\d+)\s+\d+\s/u.exec(bytes.toString('latin1', 0, 40))!;
      const start = bytes.length - Number(w) * Number(h);
      const rows = Array.from({ length: Number(h) }, (_, y) =>
        bytes.subarray(start + y * Number(w), start + (y + 1) * Number(w)),
      );
      return { width: Number(w), rows };
    });
}

test('long formulas print whole, within the text column and their cell', () => {
  // All their characters, in the column and in the cell: the text in the order it is printed,
  // without white space (the reader spaces formula glyphs its own way).
  const solid = words.map((w) => w.text).join('');
  const count = (part: string) => solid.split(part).length - 1;
  expect(count(TEXT_SENTENCE.replace(/\s+/gu, ''))).toBe(2);
  for (let k = 1; k <= 40; k++) expect(count(`${k}⋅${k + 1}`), `${k}⋅${k + 1}`).toBeGreaterThan(1);
  for (let k = 1; k <= 16; k++) expect(count(`(x−${k})`), `(x−${k})`).toBeGreaterThan(1);
  expect(count('(x−16)=0')).toBe(2);
  expect(count('⇔x=4')).toBe(2);

  // No ink right of the right margin, on any page.
  const margin = Math.ceil(((PAGE_WIDTH - MARGIN_RIGHT) / 1440) * 40) + 1;
  for (const [n, page] of greyPages(pdf).entries()) {
    const inked = page.rows.findIndex((row) => row.subarray(margin).some((v) => v < 160));
    expect(inked, `page ${n + 1}, row ${inked}`).toBe(-1);
  }
});

/** The header row of a table of steps, printed again at the top of each page. */
const HEADER_ROW = 'Hoạt động của GV – HS Dự kiến sản phẩm'.split(' ');

/** Words without what a page break adds among them: the page number and the header row. */
function withoutPageTops(paragraph: readonly Word[]): Word[] {
  const out: Word[] = [];
  for (let i = 0; i < paragraph.length; i++) {
    if (HEADER_ROW.every((t, k) => paragraph[i + k]?.text === t)) {
      i += HEADER_ROW.length - 1;
    } else if (paragraph[i].bottom > MARGIN_TOP / 20) {
      out.push(paragraph[i]);
    }
  }
  return out;
}

/** Where a word stands on the pages, down from the first page's top, by its middle. */
const depth = (w: Word) => w.page * 10_000 + (w.top + w.bottom) / 2;

/**
 * The words of each paragraph that opens with the two words of `lead`, up to the next one or
 * to the "Hết phần." after the last, by where they stand: LibreOffice may write the end of a
 * paragraph that holds a tall formula after the start of the next one.
 */
function paragraphsOf(lead: readonly [string, string]): Word[][] {
  const starts = words.flatMap((w, i) =>
    w.text === lead[0] && words[i + 1]?.text === lead[1] ? [i] : [],
  );
  const last = starts.at(-1)!;
  const end = words.find((w, j) => j > last && w.text === 'Hết' && words[j + 1]?.text === 'phần.')!;
  return starts.map((i, k) => {
    const from = words[i].page * 10_000 + words[i].top;
    const next = k + 1 < starts.length ? words[starts[k + 1]] : end;
    const to = next.page * 10_000 + next.top;
    const own = words.filter(
      (w, j) => j !== i && j !== i + 1 && depth(w) > from && depth(w) <= to && w !== next,
    );
    return withoutPageTops(
      own.sort((a, b) => a.page - b.page || a.top - b.top || a.right - b.right),
    );
  });
}

/** The characters a formula prints, each as often as it prints. */
function charactersOf(latex: string): Map<string, number> {
  const printed = latex
    .replaceAll('\\Leftrightarrow', '⇔')
    .replaceAll('\\cdot', '⋅')
    .replaceAll('\\log', 'log')
    .replace(/\\(begin|end)\{\w+\}|\\\\|&/gu, '')
    .replace(/\\([{}])/gu, '$1')
    .replace(/\\[a-zA-Z]+|[{}^_\s]/gu, '')
    .replaceAll('-', '−');
  const counts = new Map<string, number>();
  for (const c of printed) counts.set(c, (counts.get(c) ?? 0) + 1);
  return counts;
}

test('every long formula prints all its characters inside its column or cell', () => {
  const points = (twips: number) => twips / 20;
  const columns: [lead: [string, string], right: number][] = [
    [['Công', 'thức'], points(PAGE_WIDTH - MARGIN_RIGHT)],
    // A glyph past the cell's edge is clipped: in the PDF's text, never on the page. The
    // table spans the text column, in two equal columns.
    [['GV', 'viết'], points(MARGIN_LEFT + TEXT_WIDTH / 2 - CELL_MARGIN)],
  ];
  for (const [lead, right] of columns) {
    const paragraphs = paragraphsOf(lead);
    expect(paragraphs).toHaveLength(WIDE_FORMULAS.length);
    paragraphs.forEach((paragraph, i) => {
      const [name, latex] = WIDE_FORMULAS[i];
      const printed = charactersOf(paragraph.map((w) => w.text).join(''));
      for (const [c, count] of charactersOf(latex)) {
        expect(printed.get(c) ?? 0, `${name}: ${c}`).toBeGreaterThanOrEqual(count);
      }
      const outside = paragraph.filter((w) => w.right > right + 1).map((w) => w.text);
      expect(outside, `${name}, ${lead.join(' ')}`).toEqual([]);
    });
  }
});

// Plans whose activities run longer by one line more in each, so that every heading, label
// and step row lands near a page's foot in one of them.
describe('page breaks', () => {
  const VARIANTS = 8;
  const LABEL =
    /^(I+\. |\d\. Về |[abcd]\) |Hoạt động \d|Bước \d|Năng lực số:|Công cụ số:|Hoạt động của GV – HS)/u;
  let last: string[][];

  beforeAll(async () => {
    const base = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội' });
    const lines = (n: number, what: string) =>
      Array.from(
        { length: n },
        (_, i) => `- ${what} ${i + 1}: học sinh trình bày, nhận xét và ghi lại kết quả vào vở.`,
      ).join('\n');
    const files: string[] = [];
    for (let v = 0; v < VARIANTS; v++) {
      const plan = structuredClone(base);
      for (const key of Object.keys(plan.activities) as (keyof typeof plan.activities)[]) {
        const content = plan.activities[key].content!;
        plan.activities[key].content = {
          ...content,
          muc_tieu: parseMarkdownLite(lines(v + 1, 'Mục tiêu')),
          noi_dung: parseMarkdownLite(lines(3, 'Nội dung')),
          steps: content.steps.map((step) => ({
            ...step,
            gv_hs: parseMarkdownLite(lines(6, 'Việc')),
          })),
        };
      }
      const built = await buildLessonPlanDocx(plan);
      const file = join(dir, `trang-${v}.docx`);
      writeFileSync(file, built.bytes);
      files.push(file);
    }
    convertToPdf(dir, files, 240_000);
    const keep = process.env.MENTARO_KEEP_DOCX;
    if (keep) {
      mkdirSync(keep, { recursive: true });
      for (const file of files) copyFileSync(file, join(keep, basename(file)));
    }
    last = files.map((file) => {
      const pdf = file.replace(/\.docx$/, '.pdf');
      const pages = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' })
        .split('\f')
        .filter((page) => page.trim() !== '');
      // The last line of every page but the last.
      return pages.slice(0, -1).map((page) => page.trim().split('\n').at(-1)!.trim());
    });
  }, 300_000);

  test('no heading, label or step row is left alone at the foot of a page', () => {
    const feet = last.flat();
    expect(feet.length).toBeGreaterThan(VARIANTS * 3);
    expect(feet.filter((line) => LABEL.test(line))).toEqual([]);
  });
});
