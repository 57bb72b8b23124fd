// The exam paper handed to the students and its answer key with the marking guide and the
// worked solutions: two portrait Word documents with one header and one naming rule.
import { subjectLabel } from '../core/education';
import { fileNameSlug, withPrefix } from '../core/text';
import { isEmptyDoc, type RichDoc } from '../richdoc/model';
import { PARTS, type ExamPart } from '../exam/levels';
import { optionColumns } from '../exam/question-checks';
import type { Question, QuestionCard, QuestionSlot } from '../exam/question-records';
import { ITEM_LETTERS, OPTION_LETTERS, PART_ROMAN } from '../exam/question-slots';
import {
  examTypeLabel,
  formatDecimal,
  type ExamSetup,
  type ExamStructure,
} from '../exam/structure';
import {
  buildDocument,
  createBuildContext,
  docParagraph,
  docTable,
  inlineRuns,
  inTableContext,
  keptWithNextContext,
  TEXT_WIDTH,
  textCell,
  textParagraph,
  type BuildContext,
  type CellSpec,
  type DocxBlock,
  type DocxBuildResult,
  type DocxInline,
} from './docx-builder';
import { convertFormulasAhead } from './latex-to-word-math';
import { richDocToParagraphs } from './rich-doc-to-docx';

export interface PaperDocInput {
  setup: Pick<ExamSetup, 'examType' | 'duration' | 'grade' | 'subject'>;
  teacher: { schoolName: string; educationDept: string };
  structure: ExamStructure;
  /** In slot order: part I, then II, then III, each numbered from 1. */
  slots: readonly QuestionSlot[];
  questions: Readonly<Record<string, QuestionCard>>;
}

export const PAPER_CODE = '101';
/** Questions per block of the multiple-choice answer grid. */
export const ANSWER_GRID_WIDTH = 10;
/** Share of a true/false question's points for 1, 2, 3 and 4 items answered right. */
export const P2_SCORE_FACTORS: readonly number[] = Object.freeze([0.1, 0.25, 0.5, 1]);

const PART_INSTRUCTIONS: Readonly<Record<ExamPart, [string, string, string]>> = {
  p1: [
    'PHẦN I. ',
    'Câu trắc nghiệm nhiều phương án lựa chọn. Thí sinh trả lời từ câu 1 đến câu ',
    '. Mỗi câu hỏi thí sinh chỉ chọn một phương án.',
  ],
  p2: [
    'PHẦN II. ',
    'Câu trắc nghiệm đúng sai. Thí sinh trả lời từ câu 1 đến câu ',
    '. Trong mỗi ý a), b), c), d) ở mỗi câu, thí sinh chọn đúng hoặc sai.',
  ],
  p3: ['PHẦN III. ', 'Câu trắc nghiệm trả lời ngắn. Thí sinh trả lời từ câu 1 đến câu ', '.'],
};

const HEADER_SIZE = 24;

/** "De_GiuaKyI_Toan12.docx" for the paper, "DapAn_…" for the answer key. */
export function paperFileName(
  setup: Pick<ExamSetup, 'examType' | 'subject' | 'grade'>,
  kind: 'de' | 'dap-an',
): string {
  const stem =
    `${kind === 'de' ? 'De' : 'DapAn'}_${fileNameSlug(examTypeLabel(setup.examType))}_` +
    `${fileNameSlug(subjectLabel(setup.subject))}${setup.grade ?? ''}`;
  return `${stem.slice(0, 75)}.docx`;
}

/** Points of one question of a part (per question for part II too); 0 for an empty part. */
export function pointsPerQuestion(structure: ExamStructure, part: ExamPart): number {
  const { questions, points } = structure[part];
  return questions > 0 ? points / questions : 0;
}

function questionOf(input: PaperDocInput, slot: QuestionSlot): Question {
  const card = Object.hasOwn(input.questions, slot.key) ? input.questions[slot.key] : undefined;
  if (!card?.content) throw new Error(`câu ${slot.key} chưa có nội dung`);
  return card.content;
}

function paperHeader(input: PaperDocInput): DocxBlock[] {
  const { setup, teacher } = input;
  const line = (text: string, format: { bold?: boolean; italic?: boolean; caps?: boolean }) =>
    textParagraph(text, { ...format, inTable: true, align: 'center', size: HEADER_SIZE });
  const left = [];
  if (teacher.educationDept.trim() !== '') {
    left.push(
      line(withPrefix('Sở GD&ĐT', teacher.educationDept, ['Sở Giáo dục', 'Sở GDĐT']), {
        caps: true,
      }),
    );
  }
  left.push(line(withPrefix('Trường', teacher.schoolName), { bold: true, caps: true }));
  const right = [
    line(`Đề kiểm tra ${examTypeLabel(setup.examType)}`, { bold: true, caps: true }),
    line(`Môn: ${subjectLabel(setup.subject)} ${setup.grade ?? ''}`.trimEnd(), { bold: true }),
    line(`Thời gian làm bài: ${setup.duration} phút, không kể thời gian phát đề`, {
      italic: true,
    }),
  ];
  const leftWidth = Math.round(TEXT_WIDTH * 0.4);
  return [
    docTable(
      [
        [
          { children: left, width: 40 },
          { children: right, width: 60 },
        ],
      ],
      {
        bordered: false,
        columnWidths: [leftWidth, TEXT_WIDTH - leftWidth],
      },
    ),
    docParagraph([]),
  ];
}

function partInstruction(part: ExamPart, count: number) {
  const [head, before, after] = PART_INSTRUCTIONS[part];
  return docParagraph(
    inlineRuns([{ text: head, bold: true }, { text: `${before}${count}${after}` }], {
      failures: 0,
    }),
    { spaceBefore: 120, keepNext: true },
  );
}

const lead = (text: string, bold: boolean): DocxInline[] => [{ text, bold }];

function questionBlock(slot: QuestionSlot, question: Question, ctx: BuildContext): DocxBlock[] {
  const number = lead(`Câu ${slot.number}. `, true);
  // A question's stem keeps with its options or items, never alone at a page's foot.
  const stem = (doc: RichDoc) => richDocToParagraphs(doc, keptWithNextContext(ctx), number, 120);
  switch (question.kind) {
    case 'mcq':
      return [...stem(question.stem), ...optionsBlock(question.options, ctx)];
    case 'tf':
      return [
        ...stem(question.lead),
        ...question.items.flatMap((item, i) =>
          richDocToParagraphs(item.text, ctx, lead(`${ITEM_LETTERS[i]}) `, false)),
        ),
      ];
    case 'short':
      return richDocToParagraphs(question.stem, ctx, number, 120);
  }
}

/** Options in 1, 2 or 4 columns by how long they print; they stay on one page together. */
function optionsBlock(options: readonly RichDoc[], ctx: BuildContext): DocxBlock[] {
  const letter = (i: number) => lead(`${OPTION_LETTERS[i]}. `, true);
  // An option whose formula cannot fit its cell even at the least size (a wide matrix) gets
  // wider cells, or a line of its own, rather than type too small to read.
  const fits = (columns: number) => {
    const counter = { failures: 0, overflows: 0 };
    const trial = { ...inTableContext(ctx, Math.floor(TEXT_WIDTH / columns)), counter };
    options.forEach((option, i) =>
      richDocToParagraphs(option, { ...trial, listSeq: { ...ctx.listSeq } }, letter(i)),
    );
    return counter.overflows === 0;
  };
  let columns = optionColumns(options);
  while (columns > 1 && !fits(columns)) columns = columns === 4 ? 2 : 1;
  // Each option but the last (or the first row of two) keeps with the next.
  const kept = (i: number, last: number, c: BuildContext) =>
    i < last ? keptWithNextContext(c) : c;
  if (columns === 1) {
    return options.flatMap((option, i) =>
      richDocToParagraphs(option, kept(i, options.length - 1, ctx), letter(i)),
    );
  }
  const width = Math.floor(TEXT_WIDTH / columns);
  const cellCtx = inTableContext(ctx, width);
  const cells: CellSpec[] = options.map((option, i) => ({
    children: richDocToParagraphs(option, kept(i, columns === 2 ? 2 : 0, cellCtx), letter(i)),
    width: 100 / columns,
  }));
  const rows = columns === 4 ? [cells] : [cells.slice(0, 2), cells.slice(2, 4)];
  return [
    docTable(rows, {
      bordered: false,
      columnWidths: Array.from({ length: columns }, () => width),
    }),
  ];
}

const slotsOf = (input: PaperDocInput, part: ExamPart) =>
  input.slots.filter((s) => s.part === part);

export async function buildExamPaperDocx(input: PaperDocInput): Promise<DocxBuildResult> {
  await convertFormulasAhead(input.questions);
  const ctx = createBuildContext();
  const body: DocxBlock[] = [
    ...paperHeader(input),
    textParagraph(`Họ và tên: ${'…'.repeat(18)} Số báo danh: ${'…'.repeat(6)}`, { align: 'left' }),
    textParagraph(`Mã đề ${PAPER_CODE}`, { align: 'right', bold: true }),
  ];
  for (const part of PARTS) {
    const slots = slotsOf(input, part);
    if (slots.length === 0) continue;
    body.push(partInstruction(part, slots.length));
    for (const slot of slots) body.push(...questionBlock(slot, questionOf(input, slot), ctx));
  }
  body.push(textParagraph('------ HẾT ------', { align: 'center', bold: true, spaceBefore: 240 }));
  const bytes = await buildDocument({
    title: `Đề kiểm tra ${examTypeLabel(input.setup.examType)}`,
    orientation: 'portrait',
    children: body,
  });
  return {
    bytes,
    fileName: paperFileName(input.setup, 'de'),
    formulaFailures: ctx.counter.failures,
  };
}

export async function buildAnswerKeyDocx(input: PaperDocInput): Promise<DocxBuildResult> {
  await convertFormulasAhead(input.questions);
  const ctx = createBuildContext();
  const { structure } = input;
  const points = (part: ExamPart) => formatDecimal(pointsPerQuestion(structure, part), 2);
  const body: DocxBlock[] = [
    ...paperHeader(input),
    textParagraph('ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM', { align: 'center', bold: true, keepNext: true }),
    textParagraph(`Mã đề ${PAPER_CODE}`, {
      align: 'center',
      italic: true,
      spaceAfter: 120,
      keepNext: true,
    }),
  ];

  const p1 = slotsOf(input, 'p1');
  if (p1.length > 0) {
    body.push(
      textParagraph('PHẦN I. Câu trắc nghiệm nhiều phương án lựa chọn', {
        bold: true,
        spaceBefore: 120,
        keepNext: true,
      }),
      textParagraph(`Mỗi câu trả lời đúng được ${points('p1')} điểm.`, { keepNext: true }),
      choiceGrid(input, p1),
    );
  }
  const p2 = slotsOf(input, 'p2');
  if (p2.length > 0) {
    body.push(
      textParagraph('PHẦN II. Câu trắc nghiệm đúng sai', {
        bold: true,
        spaceBefore: 240,
        keepNext: true,
      }),
      trueFalseGrid(input, p2),
      textParagraph(
        `Điểm tối đa của một câu là ${points('p2')} điểm, tính theo số ý trả lời đúng:`,
        { spaceBefore: 120, keepNext: true },
      ),
      scoringTable(pointsPerQuestion(structure, 'p2')),
    );
  }
  const p3 = slotsOf(input, 'p3');
  if (p3.length > 0) {
    body.push(
      textParagraph('PHẦN III. Câu trắc nghiệm trả lời ngắn', {
        bold: true,
        spaceBefore: 240,
        keepNext: true,
      }),
      textParagraph(`Mỗi câu trả lời đúng được ${points('p3')} điểm.`, { keepNext: true }),
      shortAnswerTable(input, p3),
    );
  }

  const solved = input.slots.filter((s) => !isEmptyDoc(questionOf(input, s).solution));
  if (solved.length > 0) {
    body.push(
      textParagraph('LỜI GIẢI CHI TIẾT', {
        align: 'center',
        bold: true,
        spaceBefore: 240,
        keepNext: true,
      }),
    );
    for (const slot of solved) {
      body.push(
        ...richDocToParagraphs(
          questionOf(input, slot).solution,
          ctx,
          lead(`Câu ${slot.number} (Phần ${PART_ROMAN[slot.part]}). `, true),
        ),
      );
    }
  }

  const bytes = await buildDocument({
    title: `Đáp án đề kiểm tra ${examTypeLabel(input.setup.examType)}`,
    orientation: 'portrait',
    children: body,
  });
  return {
    bytes,
    fileName: paperFileName(input.setup, 'dap-an'),
    formulaFailures: ctx.counter.failures,
  };
}

/** Part I: blocks of ten questions, a row of numbers over a row of letters. */
function choiceGrid(input: PaperDocInput, slots: readonly QuestionSlot[]) {
  // A row of numbers keeps with its row of letters.
  const head = { bold: true, shade: true, keepNext: true };
  const rows: CellSpec[][] = [];
  for (let start = 0; start < slots.length; start += ANSWER_GRID_WIDTH) {
    const block = slots.slice(start, start + ANSWER_GRID_WIDTH);
    const pad = ANSWER_GRID_WIDTH - block.length;
    rows.push([
      textCell('Câu', head),
      ...block.map((s) => textCell(String(s.number), head)),
      ...Array.from({ length: pad }, () => textCell('', { keepNext: true })),
    ]);
    rows.push([
      textCell('Chọn', { bold: true }),
      ...block.map((s) => {
        const q = questionOf(input, s);
        return textCell(q.kind === 'mcq' && q.answer !== null ? OPTION_LETTERS[q.answer] : '');
      }),
      ...Array.from({ length: pad }, () => textCell('')),
    ]);
  }
  return docTable(rows, { bordered: true });
}

/** Part II: one row per question, Đ or S per item. */
function trueFalseGrid(input: PaperDocInput, slots: readonly QuestionSlot[]) {
  const head = { bold: true, shade: true, keepNext: true };
  const rows: CellSpec[][] = [['Câu', ...ITEM_LETTERS].map((t) => textCell(t, head))];
  for (const slot of slots) {
    const q = questionOf(input, slot);
    rows.push([
      textCell(String(slot.number)),
      ...(q.kind === 'tf'
        ? q.items.map((item) => textCell(item.answer === null ? '' : item.answer ? 'Đ' : 'S'))
        : []),
    ]);
  }
  return docTable(rows, { bordered: true, headerRows: 1 });
}

/** Part II's points by the number of items answered right. */
function scoringTable(perQuestion: number) {
  const head = { bold: true, shade: true, keepNext: true };
  return docTable(
    [
      [textCell('Số ý đúng', head), ...['1', '2', '3', '4'].map((t) => textCell(t, head))],
      [
        textCell('Điểm', { bold: true }),
        ...P2_SCORE_FACTORS.map((f) => textCell(formatDecimal(perQuestion * f, 2))),
      ],
    ],
    { bordered: true },
  );
}

function shortAnswerTable(input: PaperDocInput, slots: readonly QuestionSlot[]) {
  const head = { bold: true, shade: true, keepNext: true };
  const rows: CellSpec[][] = [[textCell('Câu', head), textCell('Đáp số', head)]];
  for (const slot of slots) {
    const q = questionOf(input, slot);
    rows.push([textCell(String(slot.number)), textCell(q.kind === 'short' ? q.answer : '')]);
  }
  return docTable(rows, { bordered: true, headerRows: 1, columnWidths: [1500, 3000] });
}
