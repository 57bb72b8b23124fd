// A real reader: LibreOffice opens the three exam documents and prints them to PDF. The
// PDF text carries the formulas' characters, never their LaTeX source nor LibreOffice's
// formula error mark (¿); the matrix prints landscape, the đặc tả on a page of its own.
// MENTARO_KEEP_DOCX=<folder> keeps the documents and PDFs there to look at
// (tools/render-docx.sh turns the pages into pictures).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { BOOK_SERIES } from '../core/education';
import { autoAllocate, lessonsForSetup } from '../exam/matrix';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE } from '../exam/structure';
import { parseMarkdownLite } from '../richdoc/markup';
import { buildExamDocx } from './exam-matrix-document';
import { buildAnswerKeyDocx, buildExamPaperDocx } from './exam-paper-documents';
import { examInputs, SETUP } from './testing/exam-inputs';
import { convertToPdf } from './testing/libreoffice';

let dir: string;
const pdf: Record<string, { text: string; info: string }> = {};

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'exam-docx-reader-'));
  const { matrix, paper } = examInputs();
  // One question as a teacher might edit it, with the constructs of school mathematics.
  const first = paper.slots[0].key;
  const edited = {
    ...paper.questions[first].content!,
    stem: parseMarkdownLite(
      'Tính $\\int_0^1 \\sqrt{x^2 + 1}\\,dx$ và $\\lim_{x \\to 0} \\frac{\\sin x}{x}$ trên $\\mathbb{R}$.',
    ),
  };
  const input = {
    ...paper,
    questions: { ...paper.questions, [first]: { variant: 0, edited: true, content: edited } },
  };
  const built = {
    'ma-tran': await buildExamDocx(matrix),
    de: await buildExamPaperDocx(input),
    'dap-an': await buildAnswerKeyDocx(input),
  };
  const files = Object.entries(built).map(([name, result]) => {
    expect(result.formulaFailures, name).toBe(0);
    const file = join(dir, `${name}.docx`);
    writeFileSync(file, result.bytes);
    return file;
  });
  convertToPdf(dir, files, 180_000);
  for (const name of Object.keys(built)) {
    const file = join(dir, `${name}.pdf`);
    pdf[name] = {
      text: execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }),
      info: execFileSync('pdfinfo', [file], { encoding: 'utf8' }),
    };
  }
  const keep = process.env.MENTARO_KEEP_DOCX;
  if (keep) {
    mkdirSync(keep, { recursive: true });
    for (const name of Object.keys(built)) {
      for (const ext of ['docx', 'pdf']) {
        copyFileSync(join(dir, `${name}.${ext}`), join(keep, `${name}.${ext}`));
      }
    }
  }
}, 240_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

const pages = (info: string) => Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);

test('the matrix document prints landscape, the đặc tả on its own page', () => {
  const { text, info } = pdf['ma-tran'];
  expect(info).toMatch(/Page size:\s+841\.\d+ x 595\.\d+ pts \(A4\)/);
  expect(pages(info)).toBeGreaterThanOrEqual(2);
  const sheets = text.split('\f');
  const spec = sheets.findIndex((s) => s.includes('BẢN ĐẶC TẢ ĐỀ KIỂM TRA'));
  const matrix = sheets.slice(0, spec).join('\n');
  // The table starts on the first page, under the header.
  expect(sheets[0]).toContain('MA TRẬN ĐỀ KIỂM TRA GIỮA KỲ I — MÔN TOÁN 12');
  expect(sheets[0]).toContain('Bài 1. Tính đơn điệu');
  expect(matrix).toContain('Biết 37,5% · Hiểu 35,0% · Vận dụng 27,5%');
  // The đặc tả starts a page of its own, under its page number.
  expect(spec).toBeGreaterThan(0);
  expect(sheets[spec].trim()).toMatch(new RegExp(`^${spec + 1}\\s+BẢN ĐẶC TẢ ĐỀ KIỂM TRA`));
  expect(sheets.slice(spec).join('\n')).toContain('Nhận biết được');
});

test('the paper and the answer key carry every formula as an equation', () => {
  for (const name of ['de', 'dap-an']) {
    const { text, info } = pdf[name];
    expect(info, name).toMatch(/Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/);
    expect(text, name).not.toContain('¿');
    for (const source of [
      '\\frac',
      '\\int',
      '\\sqrt',
      '\\lim',
      '\\mathbb',
      '\\pm',
      '\\Leftrightarrow',
    ]) {
      expect(text, `${name} ${source}`).not.toContain(source);
    }
  }
  const paper = pdf.de.text;
  for (const chars of ['∫', '√', 'lim', 'sin', 'ℝ', 'Mã đề 101', '------ HẾT ------']) {
    expect(paper, chars).toContain(chars);
  }
  const key = pdf['dap-an'].text;
  for (const chars of ['⇔', '±', 'ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM', 'LỜI GIẢI CHI TIẾT', '0,10', '1,00']) {
    expect(key, chars).toContain(chars);
  }
});

// Papers and answer keys whose first question runs one line longer in each, so that every
// heading, label, stem and table head lands near a page's foot in one of them.
describe('page breaks', () => {
  const VARIANTS = 8;
  const LABEL = new RegExp(
    [
      '^PHẦN I',
      '^LỜI GIẢI CHI TIẾT',
      '^ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM',
      '^Mã đề',
      // A stem, the row of question numbers, a table's head.
      '^Câu \\d+\\. ',
      '^Câu(\\s+\\d+)+$',
      '^Câu\\s+a\\s+b',
      '^Câu\\s+Đáp số',
      '^Số ý đúng',
      '^Điểm tối đa',
      '^Mỗi câu trả lời đúng',
    ].join('|'),
    'u',
  );
  let feet: string[];

  beforeAll(async () => {
    const { paper } = examInputs();
    const first = paper.slots[0].key;
    const lines = (n: number, what: string) =>
      Array.from(
        { length: n },
        (_, i) => `${what} ${i + 1}: xét dấu đạo hàm trên từng khoảng.`,
      ).join('\n');
    const files: string[] = [];
    for (let v = 0; v < VARIANTS; v++) {
      const content = paper.questions[first].content!;
      const input = {
        ...paper,
        questions: {
          ...paper.questions,
          [first]: {
            variant: 0,
            edited: true,
            content: {
              ...content,
              stem: parseMarkdownLite(
                `${lines(v + 1, 'Dòng')}\nHàm số nào sau đây đồng biến trên $\\mathbb{R}$?`,
              ),
              solution: parseMarkdownLite(lines(2 * v + 1, 'Bước')),
            },
          },
        },
      };
      for (const [name, build] of [
        ['de', buildExamPaperDocx],
        ['dap-an', buildAnswerKeyDocx],
      ] as const) {
        const file = join(dir, `${name}-${v}.docx`);
        writeFileSync(file, (await build(input)).bytes);
        files.push(file);
      }
    }
    convertToPdf(dir, files, 300_000);
    const keep = process.env.MENTARO_KEEP_DOCX;
    if (keep) for (const file of files) copyFileSync(file, join(keep, basename(file)));
    feet = files.flatMap((file) => {
      const pdf = file.replace(/\.docx$/, '.pdf');
      const pages = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' })
        .split('\f')
        .filter((page) => page.trim() !== '');
      // The last line of every page but the last.
      return pages.slice(0, -1).map((page) => page.trim().split('\n').at(-1)!.trim());
    });
  }, 360_000);

  test('no heading, label, stem or table head is left alone at the foot of a page', () => {
    expect(feet.length).toBeGreaterThan(VARIANTS * 2);
    expect(feet.filter((line) => LABEL.test(line))).toEqual([]);
  });
});

// 22-question end-of-term matrices of every book series over each chapter alone, the last two
// chapters, and the grade’s first 3, 4, … lessons: tables whose page break falls anywhere in
// them, just above their closing rows too.
describe('the matrix table across pages', () => {
  const CLOSING = ['Tổng số câu/ý', 'Tổng điểm', 'Tỉ lệ %'];
  const LESSON_ROW = /Bài \d+\./;
  const matrices: { name: string; pages: string[] }[] = [];

  beforeAll(async () => {
    const files: string[] = [];
    for (const { code: bookSeries } of BOOK_SERIES) {
      const setup = { ...SETUP, examType: 'cuoi-ky-1', bookSeries };
      const { matrix } = examInputs(setup);
      const lessons = lessonsForSetup(setup);
      const chapters = [...new Set(lessons.map((l) => l.chapterId))];
      const scopes = new Map<string, typeof lessons>();
      const add = (scope: typeof lessons) => scopes.set(scope.map((l) => l.id).join(), scope);
      for (const c of chapters) add(lessons.filter((l) => l.chapterId === c));
      add(lessons.filter((l) => chapters.slice(-2).includes(l.chapterId)));
      for (let n = 3; n <= lessons.length; n++) add(lessons.slice(0, n));
      for (const scope of scopes.values()) {
        const cells = autoAllocate(scope, DEFAULT_STRUCTURE, DEFAULT_RATIO);
        const file = join(dir, `ma-tran-${bookSeries}-${files.length}.docx`);
        writeFileSync(file, (await buildExamDocx({ ...matrix, scope, cells })).bytes);
        files.push(file);
      }
    }
    convertToPdf(dir, files, 300_000);
    const keep = process.env.MENTARO_KEEP_DOCX;
    if (keep) for (const file of files) copyFileSync(file, join(keep, basename(file)));
    for (const file of files) {
      const pages = execFileSync('pdftotext', ['-layout', file.replace(/\.docx$/, '.pdf'), '-'], {
        encoding: 'utf8',
      }).split('\f');
      const spec = pages.findIndex((p) => p.includes('BẢN ĐẶC TẢ ĐỀ KIỂM TRA'));
      matrices.push({ name: basename(file), pages: pages.slice(0, spec) });
    }
  }, 360_000);

  test('the closing rows are printed together, on a page with a lesson row', () => {
    expect(matrices.length).toBeGreaterThan(BOOK_SERIES.length * 3);
    const faults = matrices.flatMap(({ name, pages }) => {
      const closing = pages.map((page) => CLOSING.filter((row) => page.includes(row)));
      const at = closing.findIndex((rows) => rows.length > 0);
      if (at < 0 || closing[at].length < CLOSING.length) return [`${name}: closing rows apart`];
      // The rows above them on their page end with the last lesson.
      if (!LESSON_ROW.test(pages[at])) return [`${name} page ${at + 1}: no lesson row`];
      return [];
    });
    expect(faults).toEqual([]);
  });

  test('every page of the matrix holds a lesson row, none is left blank', () => {
    const faults = matrices.flatMap(({ name, pages }) =>
      pages.flatMap((page, i) => (LESSON_ROW.test(page) ? [] : [`${name} page ${i + 1}`])),
    );
    expect(faults).toEqual([]);
  });
});
