// The exam matrix with its đặc tả as a landscape Word document: a short header, the matrix
// with its totals and, on a new page, the đặc tả table.
import type { LearningOutcome } from '../core/education';
import { subjectLabel } from '../core/education';
import { fileNameSlug, withPrefix } from '../core/text';
import { LEVEL_LABELS, LEVELS, PARTS, type ExamPart } from '../exam/levels';
import {
  evaluateMatrix,
  specRows,
  splitOutcomeText,
  type LessonCells,
  type MatrixLesson,
  type SpecRow,
} from '../exam/matrix';
import {
  examTypeLabel,
  formatDecimal,
  pointsPerUnit,
  type ExamSetup,
  type ExamStructure,
  type LevelCounts,
} from '../exam/structure';
import {
  buildDocument,
  docParagraph,
  docTable,
  inlineRuns,
  textCell,
  textParagraph,
  type CellSpec,
  type DocxBuildResult,
  type DocxInline,
} from './docx-builder';

export interface MatrixDocInput {
  setup: Pick<ExamSetup, 'examType' | 'duration' | 'grade' | 'subject'>;
  teacher: { schoolName: string; department: string };
  /** The lessons in scope, in catalogue order. */
  scope: readonly MatrixLesson[];
  structure: ExamStructure;
  ratio: LevelCounts;
  cells: LessonCells;
  /** The outcomes of the subject and grade; empty without a grade. */
  yccd: readonly LearningOutcome[];
}

export const PART_COLUMN_HEADINGS: Readonly<Record<ExamPart, string>> = Object.freeze({
  p1: 'Phần I – Nhiều lựa chọn (câu)',
  p2: 'Phần II – Đúng/Sai (ý)',
  p3: 'Phần III – Trả lời ngắn (câu)',
});

/** Column widths of the đặc tả table, in twips; widened to the landscape line. */
const SPEC_COLUMNS = [500, 2200, 2400, 900, 5200, 900, 900, 900];
/**
 * Column widths of the matrix, in twips: TT, chapter and lesson as wide as in the đặc tả,
 * nine count columns and the points. Equal shares would leave a chapter or lesson title
 * one word per line, and a chapter kept together would push the table off its first page.
 */
const MATRIX_COLUMNS = [600, 2600, 2900, ...Array<number>(9).fill(800), 900];

/** "MaTran_GiuaKyI_Toan12.docx". */
export function matrixFileName(setup: Pick<ExamSetup, 'examType' | 'subject' | 'grade'>): string {
  const stem =
    `MaTran_${fileNameSlug(examTypeLabel(setup.examType))}_` +
    `${fileNameSlug(subjectLabel(setup.subject))}${setup.grade ?? ''}`;
  return `${stem.slice(0, 75)}.docx`;
}

/** A count as printed in a lesson or đặc tả row: nothing for 0. */
const countText = (n: number) => (n === 0 ? '' : String(n));

export async function buildExamDocx(input: MatrixDocInput): Promise<DocxBuildResult> {
  const { setup, teacher } = input;
  const title =
    `Ma trận đề kiểm tra ${examTypeLabel(setup.examType)} — Môn ` +
    `${subjectLabel(setup.subject)} ${setup.grade ?? ''}`.trimEnd();
  const body = [
    textParagraph(withPrefix('Trường', teacher.schoolName), {
      bold: true,
      caps: true,
      align: 'left',
      spaceAfter: 0,
    }),
    textParagraph(withPrefix('Tổ', teacher.department), { bold: true, caps: true, align: 'left' }),
    textParagraph(title, {
      bold: true,
      caps: true,
      align: 'center',
      spaceBefore: 120,
      keepNext: true,
    }),
    textParagraph(`Thời gian làm bài: ${setup.duration} phút`, {
      italic: true,
      align: 'center',
      spaceAfter: 120,
      keepNext: true,
    }),
    matrixTable(input),
    // A page break of its own would print a blank page after a table that ends a page.
    textParagraph('BẢN ĐẶC TẢ ĐỀ KIỂM TRA', {
      bold: true,
      align: 'center',
      spaceAfter: 120,
      keepNext: true,
      pageBreakBefore: true,
    }),
    specTable(specRows(input.scope, input.cells, input.yccd)),
  ];
  const bytes = await buildDocument({ title, orientation: 'landscape', children: body });
  return { bytes, fileName: matrixFileName(setup), formulaFailures: 0 };
}

function matrixTable(input: MatrixDocInput) {
  const { scope, structure, ratio, cells } = input;
  const evaluation = evaluateMatrix(scope, structure, ratio, cells);
  // Header rows keep with the first row under them.
  const head = { bold: true, shade: true, keepNext: true };
  const rows: CellSpec[][] = [
    [
      textCell('TT', { ...head, vMerge: 'restart' }),
      textCell('Chương', { ...head, vMerge: 'restart' }),
      textCell('Nội dung', { ...head, vMerge: 'restart' }),
      ...PARTS.map((p) => textCell(PART_COLUMN_HEADINGS[p], { ...head, span: 3 })),
      textCell('Điểm', { ...head, vMerge: 'restart' }),
    ],
    [
      ...[0, 1, 2].map(() => textCell('', { shade: true, vMerge: 'continue', keepNext: true })),
      ...PARTS.flatMap(() => LEVELS.map((l) => textCell(LEVEL_LABELS[l], head))),
      textCell('', { shade: true, vMerge: 'continue', keepNext: true }),
    ],
  ];

  // LibreOffice breaks a table only between vertical merges. When one chapter fills the
  // table, its merge and keep end one lesson early, and the last lesson, kept with the
  // closing rows, gets a chapter cell joined to the merge: the table can then break before
  // that lesson rather than leave its first page whole.
  const last = scope.length - 1;
  const oneChapter = last > 0 && scope[last].chapterId === scope[0].chapterId;
  const sameChapter = (i: number, j: number) =>
    j >= 0 &&
    j <= last &&
    scope[j].chapterId === scope[i].chapterId &&
    !(oneChapter && Math.max(i, j) === last);
  const openEdges: Record<number, 'top' | 'bottom'> = oneChapter
    ? { [last - 1]: 'bottom', [last]: 'top' }
    : {};
  scope.forEach((lesson, i) => {
    const keepNext = sameChapter(i, i + 1);
    const open = openEdges[i];
    const record = Object.hasOwn(cells, lesson.id) ? cells[lesson.id] : undefined;
    let chapter: CellSpec;
    if (oneChapter && i === last) {
      chapter = textCell('', { open });
    } else if (sameChapter(i, i - 1)) {
      chapter = textCell('', { vMerge: 'continue', keepNext, open });
    } else if (keepNext) {
      chapter = textCell(lesson.chapterTitle, { align: 'left', vMerge: 'restart', keepNext });
    } else {
      chapter = textCell(lesson.chapterTitle, { align: 'left', open });
    }
    rows.push([
      textCell(String(i + 1), { keepNext }),
      chapter,
      textCell(lesson.title, { align: 'left', keepNext }),
      ...PARTS.flatMap((p) =>
        LEVELS.map((l) => textCell(countText(record?.[p][l] ?? 0), { keepNext })),
      ),
      textCell(formatDecimal(evaluation.lessonPoints[lesson.id] ?? 0, 2), { keepNext }),
    ]);
  });

  const sums = PARTS.map((p) =>
    LEVELS.map((l) =>
      scope.reduce(
        (sum, lesson) =>
          sum + (Object.hasOwn(cells, lesson.id) ? (cells[lesson.id][p][l] ?? 0) : 0),
        0,
      ),
    ),
  );
  const bold = { bold: true };
  rows.push([
    textCell('Tổng số câu/ý', { ...bold, span: 3 }),
    ...sums.flat().map((n) => textCell(String(n), bold)),
    textCell(''),
  ]);
  rows.push([
    textCell('Tổng điểm', { ...bold, span: 3 }),
    ...PARTS.flatMap((p, i) =>
      sums[i].map((n) => textCell(formatDecimal(n * pointsPerUnit(structure, p), 2), bold)),
    ),
    textCell(formatDecimal(evaluation.totalPoints, 2), bold),
  ]);
  rows.push([
    textCell('Tỉ lệ %', { ...bold, span: 3 }),
    textCell(
      LEVELS.map((l) => `${LEVEL_LABELS[l]} ${formatDecimal(evaluation.shares[l], 1)}%`).join(
        ' · ',
      ),
      { ...bold, span: 9 },
    ),
    textCell('100%', bold),
  ]);
  return docTable(rows, {
    bordered: true,
    headerRows: 2,
    closingRows: 3,
    columnWidths: MATRIX_COLUMNS,
  });
}

function specTable(rows: readonly SpecRow[]) {
  const head = { bold: true, shade: true, keepNext: true };
  const table: CellSpec[][] = [
    [
      'TT',
      'Chương',
      'Nội dung',
      'Mức độ',
      'Yêu cầu cần đạt',
      'Phần I (câu)',
      'Phần II (ý)',
      'Phần III (câu)',
    ].map((t) => textCell(t, head)),
  ];
  const rowsOf = new Map<string, number>();
  for (const row of rows) rowsOf.set(row.lessonId, (rowsOf.get(row.lessonId) ?? 0) + 1);
  const numbers = new Map<string, number>();

  rows.forEach((row, i) => {
    const first = !numbers.has(row.lessonId);
    if (first) numbers.set(row.lessonId, numbers.size + 1);
    const keepNext = rows[i + 1]?.lessonId === row.lessonId;
    const merged = (rowsOf.get(row.lessonId) ?? 0) > 1;
    const lessonCell = (text: string, align: 'left' | 'center') =>
      !merged
        ? textCell(text, { align, keepNext })
        : first
          ? textCell(text, { align, keepNext, vMerge: 'restart' })
          : textCell('', { keepNext, vMerge: 'continue' });
    table.push([
      lessonCell(String(numbers.get(row.lessonId)), 'center'),
      lessonCell(row.chapterTitle, 'left'),
      lessonCell(row.lessonTitle, 'left'),
      textCell(LEVEL_LABELS[row.level], { keepNext }),
      { children: row.yccd.map((o) => outcomeParagraph(o, keepNext)), keepNext },
      textCell(countText(row.p1), { keepNext }),
      textCell(countText(row.p2), { keepNext }),
      textCell(countText(row.p3), { keepNext }),
    ]);
  });
  return docTable(table, { bordered: true, headerRows: 1, columnWidths: SPEC_COLUMNS });
}

/** "Nhận biết được" in bold, the rest plain. */
function outcomeParagraph(outcome: LearningOutcome, keepNext: boolean) {
  const { strong, rest } = splitOutcomeText(outcome.text);
  const items: DocxInline[] = [];
  if (strong !== '') items.push({ text: strong, bold: true });
  items.push({ text: rest });
  return docParagraph(inlineRuns(items, { failures: 0 }), {
    inTable: true,
    align: 'left',
    keepNext,
  });
}
