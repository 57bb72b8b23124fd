// The exam documents read back by unzipping them, as a word processor would read them.
import { describe, expect, it } from 'vitest';
import { parseMarkdownLite as md } from '../richdoc/markup';
import { emptyDoc } from '../richdoc/model';
import type { McqQuestion, QuestionCard, QuestionSlot } from '../exam/question-records';
import { specRows } from '../exam/matrix';
import { mcq } from '../exam/testing/questions';
import { buildExamDocx, matrixFileName } from './exam-matrix-document';
import {
  buildAnswerKeyDocx,
  buildExamPaperDocx,
  paperFileName,
  type PaperDocInput,
} from './exam-paper-documents';
import { all, openDocx, val } from './testing/docx-package';
import { examInputs, SETUP } from './testing/exam-inputs';

const text = (el: Element) =>
  all(el, 'w:t')
    .map((t) => t.textContent)
    .join('');

/** The document's body and its direct children. */
async function read(built: Promise<{ bytes: Uint8Array }>) {
  const doc = openDocx((await built).bytes).xml('word/document.xml');
  const body = all(doc, 'w:body')[0];
  const children = Array.from(body.children);
  const tables = children.filter((c) => c.tagName === 'w:tbl');
  const paragraphs = children.filter((c) => c.tagName === 'w:p');
  return { doc, body, children, tables, paragraphs };
}

const rows = (table: Element) => Array.from(table.children).filter((c) => c.tagName === 'w:tr');
const cells = (row: Element) => Array.from(row.children).filter((c) => c.tagName === 'w:tc');
const rowTexts = (table: Element) => rows(table).map((r) => cells(r).map(text));
const gridColumns = (table: Element) => all(table, 'w:gridCol').length;
const vMerge = (cell: Element) => val(cell, 'w:vMerge');
const isHeaderRow = (row: Element) => all(row, 'w:tblHeader').length > 0;

describe('the matrix and đặc tả document', () => {
  it("keeps its title lines, the đặc tả heading and both tables' head rows with what follows", async () => {
    const { children, tables } = await read(buildExamDocx(examInputs().matrix));
    const keeps = (el: Element) => all(el, 'w:keepNext').length > 0;
    const heading = (t: string) => children.find((c) => c.tagName === 'w:p' && text(c) === t)!;
    for (const t of [
      'MA TRẬN ĐỀ KIỂM TRA GIỮA KỲ I — MÔN TOÁN 12',
      'Thời gian làm bài: 90 phút',
      'BẢN ĐẶC TẢ ĐỀ KIỂM TRA',
    ]) {
      expect(keeps(heading(t)), t).toBe(true);
    }
    const [matrixTable, specTable] = tables;
    const keptRows = (table: Element) => rows(table).map((r) => all(r, 'w:p').every(keeps));
    expect(keptRows(matrixTable).slice(0, 2)).toEqual([true, true]);
    expect(keptRows(specTable)[0]).toBe(true);
  });

  it('keeps the closing rows with the last lesson, also when one chapter fills the table', async () => {
    const { matrix } = examInputs();
    const keeps = (el: Element) => all(el, 'w:keepNext').length > 0;
    const edge = (cell: Element, side: string) => {
      const borders = all(cell, 'w:tcBorders')[0];
      return borders ? val(borders, side) : null;
    };
    const oneChapter = matrix.scope.filter((l) => l.chapterId === matrix.scope[0].chapterId);
    // [scope, keeps of the lesson and closing rows, chapter cells' merges, their open edges]
    const cases = [
      // Chapter I's five lessons keep together; Bài 6, alone in its chapter, with the totals.
      [
        matrix.scope,
        [true, true, true, true, false, true, true, true, false],
        ['restart', 'continue', 'continue', 'continue', 'continue', null],
        Array(6).fill([null, null]),
      ],
      // One chapter: its merge and keep end before the last lesson, whose cell joins it.
      [
        oneChapter,
        [true, true, true, false, true, true, true, false],
        ['restart', 'continue', 'continue', 'continue', null],
        [...Array(3).fill([null, null]), [null, 'nil'], ['nil', null]],
      ],
    ] as const;
    for (const [scope, kept, merges, edges] of cases) {
      const [table] = (await read(buildExamDocx({ ...matrix, scope }))).tables;
      const body = rows(table).slice(2);
      expect(body.map((r) => all(r, 'w:p').every(keeps))).toEqual(kept);
      const chapters = body.slice(0, -3).map((r) => cells(r)[1]);
      expect(chapters.map(vMerge)).toEqual(merges);
      expect(chapters.map((c) => [edge(c, 'w:top'), edge(c, 'w:bottom')])).toEqual(edges);
    }
  });

  it('is a landscape page with the header, the matrix, a page break and the đặc tả', async () => {
    const { matrix } = examInputs();
    const built = await buildExamDocx(matrix);
    expect(built.fileName).toBe('MaTran_GiuaKyI_Toan12.docx');
    expect(built.formulaFailures).toBe(0);
    const { doc, children, tables } = await read(Promise.resolve(built));
    const size = all(doc, 'w:pgSz')[0];
    expect(size.getAttribute('w:orient')).toBe('landscape');
    expect([size.getAttribute('w:w'), size.getAttribute('w:h')]).toEqual(['16838', '11906']);

    expect(children.slice(0, 4).map(text)).toEqual([
      'TRƯỜNG THPT CHU VĂN AN',
      'TỔ TOÁN – TIN',
      'MA TRẬN ĐỀ KIỂM TRA GIỮA KỲ I — MÔN TOÁN 12',
      'Thời gian làm bài: 90 phút',
    ]);
    // Matrix, then the đặc tả's heading starting a new page, then the đặc tả.
    const [matrixTable, specTable] = tables;
    const between = children.slice(children.indexOf(matrixTable) + 1, children.indexOf(specTable));
    expect(between).toHaveLength(1);
    expect(text(between[0])).toBe('BẢN ĐẶC TẢ ĐỀ KIỂM TRA');
    expect(all(between[0], 'w:pageBreakBefore')).toHaveLength(1);
    expect(all(between[0], 'w:br')).toHaveLength(0);
  });

  it('has thirteen columns, two header rows, merged chapters and the three total rows', async () => {
    const { matrix } = examInputs();
    const [table] = (await read(buildExamDocx(matrix))).tables;
    expect(gridColumns(table)).toBe(13);
    const tr = rows(table);
    expect(tr.map(isHeaderRow)).toEqual([true, true, ...tr.slice(2).map(() => false)]);
    const texts = rowTexts(table);
    expect(texts[0]).toEqual([
      'TT',
      'Chương',
      'Nội dung',
      'Phần I – Nhiều lựa chọn (câu)',
      'Phần II – Đúng/Sai (ý)',
      'Phần III – Trả lời ngắn (câu)',
      'Điểm',
    ]);
    expect(texts[1]).toEqual([
      '',
      '',
      '',
      ...Array(3).fill(['Biết', 'Hiểu', 'Vận dụng']).flat(),
      '',
    ]);
    // Five lessons of chapter I share one merged chapter cell; Bài 6 stands alone.
    const chapterCells = tr.slice(2, 8).map((r) => cells(r)[1]);
    expect(chapterCells.map(vMerge)).toEqual([
      'restart',
      'continue',
      'continue',
      'continue',
      'continue',
      null,
    ]);
    expect(texts[2].slice(0, 3)).toEqual([
      '1',
      'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số',
      'Bài 1. Tính đơn điệu và cực trị của hàm số',
    ]);
    // Counts of 0 stay empty; every lesson has its points.
    expect(texts[2].slice(3)).toEqual(['2', '2', '', '2', '2', '', '1', '1', '', '3,00']);
    expect(texts[4].slice(3)).toEqual(['1', '', '', '', '', '', '', '', '', '0,25']);

    const [counts, points, ratio] = texts.slice(-3);
    expect(counts).toEqual(['Tổng số câu/ý', '5', '4', '3', '6', '6', '4', '2', '2', '2', '']);
    expect(points).toEqual([
      'Tổng điểm',
      '1,25',
      '1,00',
      '0,75',
      '1,50',
      '1,50',
      '1,00',
      '1,00',
      '1,00',
      '1,00',
      '10,00',
    ]);
    expect(ratio).toEqual(['Tỉ lệ %', 'Biết 37,5% · Hiểu 35,0% · Vận dụng 27,5%', '100%']);
    const ratioCells = cells(tr[tr.length - 1]);
    expect(ratioCells.map((c) => val(c, 'w:gridSpan'))).toEqual(['3', '9', null]);
  });

  it('lists the đặc tả by lesson and level, with merged lesson cells and the outcomes’ lead in bold', async () => {
    const { matrix } = examInputs();
    const [, table] = (await read(buildExamDocx(matrix))).tables;
    expect(gridColumns(table)).toBe(8);
    const tr = rows(table);
    expect(tr.map(isHeaderRow).filter(Boolean)).toHaveLength(1);
    const texts = rowTexts(table);
    expect(texts[0]).toEqual([
      'TT',
      'Chương',
      'Nội dung',
      'Mức độ',
      'Yêu cầu cần đạt',
      'Phần I (câu)',
      'Phần II (ý)',
      'Phần III (câu)',
    ]);
    expect(tr.length - 1).toBe(specRows(matrix.scope, matrix.cells, matrix.yccd).length);
    // Bài 1 has questions at Biết and Hiểu: two rows, its first three cells merged.
    expect(cells(tr[1]).slice(0, 3).map(vMerge)).toEqual(['restart', 'restart', 'restart']);
    expect(cells(tr[2]).slice(0, 3).map(vMerge)).toEqual(['continue', 'continue', 'continue']);
    expect(texts[1].slice(0, 4)).toEqual([
      '1',
      'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số',
      'Bài 1. Tính đơn điệu và cực trị của hàm số',
      'Biết',
    ]);
    expect(texts[3][0]).toBe('2');
    expect(cells(tr[3]).slice(0, 3).map(vMerge)).toEqual([null, null, null]);
    const outcome = all(cells(tr[1])[4], 'w:r');
    expect(outcome.map((r) => [text(r), all(r, 'w:b').length > 0])).toEqual([
      ['Nhận biết được', true],
      [' tính đồng biến, nghịch biến của hàm số thông qua bảng biến thiên hoặc đồ thị.', false],
    ]);
    // Bài 3 draws no part II item: the cell is empty.
    expect(texts[4].slice(3)).toEqual([
      'Biết',
      'Nhận biết được đường tiệm cận ngang, tiệm cận đứng, tiệm cận xiên của đồ thị hàm số.',
      '1',
      '',
      '',
    ]);
  });

  it.each([
    [{ ...SETUP, grade: null }, 'MaTran_GiuaKyI_Toan.docx'],
    [
      { ...SETUP, examType: 'cuoi-ky-2', subject: 'GDKTPL', grade: 11 },
      'MaTran_CuoiKyIi_GiaoDucKinhTeVaPhapLuat11.docx',
    ],
  ])('names the file after the setup (%o)', (setup, name) => {
    expect(matrixFileName(setup)).toBe(name);
  });
});

/** A paper of one multiple-choice question per option set, and nothing else. */
function optionsPaper(...optionSets: string[][]): PaperDocInput {
  const { paper } = examInputs();
  const slots: QuestionSlot[] = optionSets.map((_, i) => ({
    ...paper.slots[0],
    key: `p1·x·biet·${i + 1}`,
    number: i + 1,
  }));
  const questions: Record<string, QuestionCard> = {};
  optionSets.forEach((options, i) => {
    questions[slots[i].key] = {
      variant: 0,
      edited: false,
      content: mcq({ options: options.map(md) }),
    };
  });
  return { ...paper, slots, questions };
}

describe('the exam paper', () => {
  it('has the header, the code, one instruction per part, the questions without answers, and the end line', async () => {
    const { paper } = examInputs();
    const built = await buildExamPaperDocx(paper);
    expect(built.fileName).toBe('De_GiuaKyI_Toan12.docx');
    expect(built.formulaFailures).toBe(0);
    const { doc, tables, paragraphs } = await read(Promise.resolve(built));
    expect(all(doc, 'w:pgSz')[0].getAttribute('w:orient')).not.toBe('landscape');
    const [header] = tables;
    expect(gridColumns(header)).toBe(2);
    expect(all(header, 'w:gridCol').map((c) => c.getAttribute('w:w'))).toEqual(['3742', '5613']);
    expect(rowTexts(header)).toEqual([
      [
        'SỞ GD&ĐT HÀ NỘITRƯỜNG THPT CHU VĂN AN',
        'ĐỀ KIỂM TRA GIỮA KỲ IMôn: Toán 12Thời gian làm bài: 90 phút, không kể thời gian phát đề',
      ],
    ]);
    const texts = paragraphs.map(text);
    expect(texts).toContain('Mã đề 101');
    const code = paragraphs[texts.indexOf('Mã đề 101')];
    expect(val(code, 'w:jc')).toBe('right');
    expect(texts).toContain(`Họ và tên: ${'…'.repeat(18)} Số báo danh: ${'…'.repeat(6)}`);
    expect(texts.filter((t) => t.startsWith('PHẦN '))).toEqual([
      'PHẦN I. Câu trắc nghiệm nhiều phương án lựa chọn. Thí sinh trả lời từ câu 1 đến câu 12. Mỗi câu hỏi thí sinh chỉ chọn một phương án.',
      'PHẦN II. Câu trắc nghiệm đúng sai. Thí sinh trả lời từ câu 1 đến câu 4. Trong mỗi ý a), b), c), d) ở mỗi câu, thí sinh chọn đúng hoặc sai.',
      'PHẦN III. Câu trắc nghiệm trả lời ngắn. Thí sinh trả lời từ câu 1 đến câu 6.',
    ]);
    expect(texts[texts.length - 1]).toBe('------ HẾT ------');
    expect(texts.filter((t) => /^Câu \d+\. /.test(t))).toHaveLength(22);
    expect(texts.filter((t) => /^[abcd]\) /.test(t))).toHaveLength(16);
    expect(all(doc, 'm:oMath').length).toBeGreaterThan(80);
    expect(texts.join('\n')).not.toMatch(/Đáp án|Lời giải|Ta có/);
  });

  it('prints options in four, two or one columns by their length', async () => {
    const built = buildExamPaperDocx(
      optionsPaper(
        ['1', '2', '3', '4'],
        ['$\\frac{1}{2}$', '$1$', '$2$', '$3$'],
        ['Một phương án dài đúng mười chín', 'b', 'c', 'd'],
        ['Phương án này dài hơn bốn mươi ký tự một chút ạ', 'b', 'c', 'd'],
        ['Hai đoạn\n\nmột phương án', 'b', 'c', 'd'],
      ),
    );
    const { tables, paragraphs } = await read(built);
    const optionTables = tables.slice(1);
    expect(optionTables.map((t) => rowTexts(t))).toEqual([
      [['A. 1', 'B. 2', 'C. 3', 'D. 4']],
      [
        ['A. ', 'B. '],
        ['C. ', 'D. '],
      ],
      [
        ['A. Một phương án dài đúng mười chín', 'B. b'],
        ['C. c', 'D. d'],
      ],
    ]);
    expect(optionTables.map((t) => all(t, 'w:gridCol').map((c) => c.getAttribute('w:w')))).toEqual([
      ['2338', '2338', '2338', '2338'],
      ['4677', '4677'],
      ['4677', '4677'],
    ]);
    // Formulas print as Word equations, not as text.
    expect(all(optionTables[1], 'm:oMath')).toHaveLength(4);
    expect(all(all(optionTables[1], 'm:oMath')[0], 'm:f')).toHaveLength(1);
    for (const t of optionTables) {
      expect(val(all(t, 'w:tblBorders')[0], 'w:top')).toBe('none');
      expect(all(t, 'w:tcW').map((w) => w.getAttribute('w:type'))).toContain('pct');
    }
    const texts = paragraphs.map(text);
    expect(texts).toContain('A. Phương án này dài hơn bốn mươi ký tự một chút ạ');
    expect(texts).toContain('A. Hai đoạn');
    expect(texts).toContain('một phương án');
  });

  it('gives an option too wide for its cell even at 8 pt wider cells, or a line of its own', async () => {
    // Blanks to write in, short to count but wide to print.
    const blank = (n: number) => `$x = ${'\\qquad'.repeat(n)}$`;
    const { tables, paragraphs } = await read(
      buildExamPaperDocx(optionsPaper([blank(7), '1', '2', '3'], [blank(14), '1', '2', '3'])),
    );
    expect(
      tables.slice(1).map((t) => all(t, 'w:gridCol').map((c) => c.getAttribute('w:w'))),
    ).toEqual([['4677', '4677']]);
    const options = paragraphs.map(text).filter((t) => /^[ABCD]\. /u.test(t));
    expect(options.map((t) => t.slice(0, 3))).toEqual(['A. ', 'B. ', 'C. ', 'D. ']);
  });

  it("keeps each stem with its options, the options together, and a part's instruction with its first question", async () => {
    const { tables, paragraphs } = await read(
      buildExamPaperDocx(
        optionsPaper(
          ['1', '2', '3', '4'],
          ['Một phương án dài đúng mười chín', 'b', 'c', 'd'],
          ['Phương án này dài hơn bốn mươi ký tự một chút ạ', 'b', 'c', 'd'],
        ),
      ),
    );
    const keeps = (el: Element) => all(el, 'w:keepNext').length > 0;
    const stems = paragraphs.filter((p) => /^Câu \d+\. /u.test(text(p)));
    expect(stems).toHaveLength(3);
    expect(stems.every(keeps)).toBe(true);
    expect(keeps(paragraphs.find((p) => text(p).startsWith('PHẦN I. '))!)).toBe(true);
    const keptRows = (table: Element) => rows(table).map((r) => all(r, 'w:p').every(keeps));
    expect(tables.slice(1).map(keptRows)).toEqual([[false], [true, false]]);
    const oneColumn = paragraphs.filter((p) => /^[ABCD]\. /u.test(text(p)));
    expect(oneColumn.map(keeps)).toEqual([true, true, true, false]);
  });

  it('counts a formula Word cannot take once, and prints no part without questions', async () => {
    const paper = optionsPaper(['$\\begin{aligned}a&=b\\\\c&=d\\end{aligned}$', 'b', 'c', 'd']);
    const built = await buildExamPaperDocx({
      ...paper,
      structure: { ...paper.structure, p2: { questions: 0, points: 0 } },
    });
    expect(built.formulaFailures).toBe(1);
    const texts = (await read(Promise.resolve(built))).paragraphs.map(text);
    expect(texts.filter((t) => t.startsWith('PHẦN '))).toHaveLength(1);
  });

  it('refuses to print a question that has no content', async () => {
    const { paper } = examInputs();
    const questions = {
      ...paper.questions,
      [paper.slots[3].key]: { variant: 0, edited: false, content: null },
    };
    await expect(buildExamPaperDocx({ ...paper, questions })).rejects.toThrow();
    await expect(buildAnswerKeyDocx({ ...paper, questions })).rejects.toThrow();
  });
});

describe('the answer key', () => {
  it('has the answer grids, the scoring row, the short answers and the worked solutions', async () => {
    const { paper } = examInputs();
    const built = await buildAnswerKeyDocx(paper);
    expect(built.fileName).toBe('DapAn_GiuaKyI_Toan12.docx');
    const { tables, paragraphs } = await read(Promise.resolve(built));
    const texts = paragraphs.map(text);
    expect(texts.slice(1, 3)).toEqual(['ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM', 'Mã đề 101']);
    expect(texts).toContain('Mỗi câu trả lời đúng được 0,25 điểm.');
    expect(texts).toContain('Mỗi câu trả lời đúng được 0,50 điểm.');
    expect(texts).toContain('Điểm tối đa của một câu là 1,00 điểm, tính theo số ý trả lời đúng:');

    const [, choice, trueFalse, scoring, shortAnswers] = tables;
    const letters = paper.slots
      .filter((s) => s.part === 'p1')
      .map((s) => 'ABCD'[(paper.questions[s.key].content as McqQuestion).answer!]);
    expect(gridColumns(choice)).toBe(11);
    expect(rowTexts(choice)).toEqual([
      ['Câu', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10'],
      ['Chọn', ...letters.slice(0, 10)],
      ['Câu', '11', '12', ...Array(8).fill('')],
      ['Chọn', ...letters.slice(10), ...Array(8).fill('')],
    ]);
    expect(rowTexts(trueFalse)[0]).toEqual(['Câu', 'a', 'b', 'c', 'd']);
    expect(rowTexts(trueFalse)).toHaveLength(5);
    expect(rowTexts(trueFalse)[1]).toEqual(['1', 'Đ', 'Đ', 'S', 'Đ']);
    expect(rowTexts(scoring)).toEqual([
      ['Số ý đúng', '1', '2', '3', '4'],
      ['Điểm', '0,10', '0,25', '0,50', '1,00'],
    ]);
    expect(rowTexts(shortAnswers)[0]).toEqual(['Câu', 'Đáp số']);
    expect(
      rowTexts(shortAnswers)
        .slice(1)
        .map((r) => r[0]),
    ).toEqual(['1', '2', '3', '4', '5', '6']);
    expect(all(shortAnswers, 'w:gridCol').map((c) => c.getAttribute('w:w'))).toEqual([
      '1500',
      '3000',
    ]);

    expect(texts).toContain('LỜI GIẢI CHI TIẾT');
    const solutions = texts.filter((t) => /^Câu \d+ \(Phần [IV]+\)\. /.test(t));
    expect(solutions).toHaveLength(22);
    expect(solutions[12]).toMatch(/^Câu 1 \(Phần II\)\. /);
  });

  it("keeps its headings, the rows of question numbers and the tables' heads with what follows", async () => {
    const { tables, paragraphs } = await read(buildAnswerKeyDocx(examInputs().paper));
    const keeps = (el: Element) => all(el, 'w:keepNext').length > 0;
    for (const heading of [
      'ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM',
      'Mã đề 101',
      'PHẦN I. Câu trắc nghiệm nhiều phương án lựa chọn',
      'PHẦN II. Câu trắc nghiệm đúng sai',
      'PHẦN III. Câu trắc nghiệm trả lời ngắn',
      'LỜI GIẢI CHI TIẾT',
    ]) {
      expect(keeps(paragraphs.find((p) => text(p) === heading)!), heading).toBe(true);
    }
    const [, choice, trueFalse, scoring, shortAnswers] = tables;
    const keptRows = (table: Element) => rows(table).map((r) => all(r, 'w:p').every(keeps));
    expect(keptRows(choice)).toEqual([true, false, true, false]);
    // Heads keep with the first row under them, and a table's last row with the one above it.
    expect(keptRows(trueFalse)).toEqual([true, false, false, true, false]);
    expect(keptRows(scoring)).toEqual([true, false]);
    expect(keptRows(shortAnswers)).toEqual([true, false, false, false, false, true, false]);
    // A solution is body text.
    expect(keeps(paragraphs.find((p) => text(p).startsWith('Câu 1 (Phần I). '))!)).toBe(false);
  });

  it('leaves out "LỜI GIẢI CHI TIẾT" when no solution is written', async () => {
    const { paper } = examInputs();
    const questions: Record<string, QuestionCard> = {};
    for (const [key, card] of Object.entries(paper.questions)) {
      questions[key] = { ...card, content: { ...card.content!, solution: emptyDoc() } };
    }
    const texts = (await read(buildAnswerKeyDocx({ ...paper, questions }))).paragraphs.map(text);
    expect(texts).not.toContain('LỜI GIẢI CHI TIẾT');
    expect(paperFileName({ ...SETUP, grade: null }, 'dap-an')).toBe('DapAn_GiuaKyI_Toan.docx');
  });
});
