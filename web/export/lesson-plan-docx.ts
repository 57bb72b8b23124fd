// The Word document "Kế hoạch bài dạy": the official header, the title block, sections I to
// III and the four activities with their step tables, laid out like the page's A4 preview
// and printed from the same header model.
import { subjectLabel } from '../core/education/vocabularies';
import { fileNameSlug } from '../core/text';
import {
  NATIONAL_MOTTO,
  NATIONAL_TITLE,
  lessonPlanHeaderModel,
  type LessonPlanHeaderModel,
} from '../lesson-plan/lesson-plan-header';
import type { LessonPlanState } from '../lesson-plan/lesson-plan-store';
import type { LessonPlanActivity, LessonPlanRequest } from '../lesson-plan/records';
import {
  LESSON_ACTIVITIES,
  codeLabel,
  stepLabelOrEmpty,
  type LessonActivity,
} from '../lesson-plan/vocabulary';
import type { RichDoc } from '../richdoc/model';
import {
  buildDocument,
  createBuildContext,
  docParagraph,
  docTable,
  inTableContext,
  inlineRuns,
  nextListInstance,
  TEXT_WIDTH,
  textCell,
  textParagraph,
  type BuildContext,
  type CellSpec,
  type DocxBlock,
  type DocxBuildResult,
  type TextParagraphOptions,
} from './docx-builder';
import { convertFormulasAhead } from './latex-to-word-math';
import { richDocToParagraphs } from './rich-doc-to-docx';

export type LessonPlanDocInput = Pick<LessonPlanState, 'request' | 'overview' | 'activities'>;

const HEADER_COLUMNS = [3740, 5614];
const STEP_COLUMNS = [4550, 4550];
/** The steps' cells' width: the table is widened to the text width, and its columns with it. */
const STEP_CELL = (STEP_COLUMNS[0] * TEXT_WIDTH) / (STEP_COLUMNS[0] + STEP_COLUMNS[1]);
const HEADER_SIZE = 24;

// Headings and labels keep with what follows them: none is left alone at a page's foot.
const sectionHeading = (text: string) =>
  textParagraph(text, {
    bold: true,
    align: 'left',
    spaceBefore: 120,
    spaceAfter: 60,
    keepNext: true,
  });
const subHeading = (text: string) =>
  textParagraph(text, {
    bold: true,
    align: 'left',
    spaceBefore: 0,
    spaceAfter: 60,
    keepNext: true,
  });
const fieldLabel = (text: string) =>
  textParagraph(text, {
    bold: true,
    align: 'justify',
    spaceBefore: 0,
    spaceAfter: 60,
    keepNext: true,
  });

/** Builds the document of the plan as it stands; throws when a part has no content. */
export async function buildLessonPlanDocx(state: LessonPlanDocInput): Promise<DocxBuildResult> {
  const request = state.request;
  const overview = state.overview.content;
  if (!request || !overview) throw new Error('Giáo án chưa khởi tạo xong');
  const activities = LESSON_ACTIVITIES.map((activity) => {
    const content = state.activities[activity.key]?.content;
    if (!content) throw new Error(`Hoạt động chưa có nội dung: ${activity.key}`);
    return { activity, content };
  });

  await convertFormulasAhead([overview, activities.map((a) => a.content)]);
  const ctx = createBuildContext();
  const rich = (doc: RichDoc) => richDocToParagraphs(doc, ctx);
  const body: DocxBlock[] = [...headerBlock(lessonPlanHeaderModel(request))];

  body.push(sectionHeading('I. MỤC TIÊU'));
  body.push(subHeading('1. Về kiến thức'));
  body.push(
    ...bulletList(
      ctx,
      request.yccd.map((o) => o.text),
    ),
  );
  body.push(subHeading('2. Về năng lực'), ...rich(overview.competencies));
  if (request.digitalCompetencies.length > 0) {
    body.push(textParagraph('Năng lực số:', { bold: true, keepNext: true }));
    body.push(...bulletList(ctx, request.digitalCompetencies.map(codeLabel)));
  }
  body.push(subHeading('3. Về phẩm chất'), ...rich(overview.qualities));

  body.push(sectionHeading('II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU'), ...rich(overview.equipment));
  if (request.digitalTools.length > 0) {
    body.push(textParagraph('Công cụ số:', { bold: true, keepNext: true }));
    body.push(
      ...bulletList(
        ctx,
        request.digitalTools.map((t) => t.label),
      ),
    );
  }

  body.push(sectionHeading('III. TIẾN TRÌNH DẠY HỌC'));
  for (const { activity, content } of activities) {
    body.push(...activitySection(ctx, activity, content));
  }

  const bytes = await buildDocument({
    title: request.lesson.title,
    orientation: 'portrait',
    children: body,
  });
  return { bytes, fileName: lessonPlanFileName(request), formulaFailures: ctx.counter.failures };
}

/** "KHBD_Toan12_Bai1.docx": subject and grade, then the lesson's number or its title. */
export function lessonPlanFileName(
  request: Pick<LessonPlanRequest, 'subject' | 'grade' | 'lesson'>,
): string {
  const title = request.lesson.title.normalize('NFC');
  const numbered = /bài\s*([0-9]+)/iu.exec(title);
  const lesson = numbered ? `Bai${numbered[1]}` : fileNameSlug(title, 30);
  const stem = `KHBD_${fileNameSlug(subjectLabel(request.subject))}${request.grade}_${lesson}`;
  return `${stem.slice(0, 75)}.docx`;
}

function bulletList(ctx: BuildContext, texts: readonly string[]) {
  const instance = nextListInstance(ctx);
  return texts.map((text) => textParagraph(text, { list: 'bullet', listInstance: instance }));
}

function headerBlock(h: LessonPlanHeaderModel): DocxBlock[] {
  const line = (text: string, format: TextParagraphOptions = {}) =>
    textParagraph(text, { inTable: true, align: 'center', size: HEADER_SIZE, ...format });
  // Three lines: the department of education is the superior body and stays regular.
  const three = h.agency.length > 2;
  const agency = h.agency.map((text, i) => line(text, { caps: true, bold: !(three && i === 0) }));
  const nation = [
    line(NATIONAL_TITLE, { caps: true, bold: true }),
    line(NATIONAL_MOTTO, { bold: true, underline: true }),
  ];
  if (h.dateLine !== null) nation.push(line(h.dateLine, { italic: true, spaceBefore: 120 }));
  const teacherLine = (label: string, value: string) =>
    docParagraph(
      inlineRuns([{ text: label, bold: true }, { text: ` ${value}` }], { failures: 0 }),
      {
        align: 'left',
      },
    );
  return [
    docTable(
      [
        [
          { width: 40, children: agency },
          { width: 60, children: nation },
        ],
      ],
      { bordered: false, columnWidths: HEADER_COLUMNS },
    ),
    docParagraph([]),
    teacherLine('Họ và tên giáo viên:', h.teacher),
    teacherLine('Tổ bộ môn:', h.department),
    textParagraph('KẾ HOẠCH BÀI DẠY', {
      bold: true,
      align: 'center',
      spaceBefore: 240,
      keepNext: true,
    }),
    textParagraph(h.lessonTitle, { bold: true, align: 'center', caps: true, keepNext: true }),
    textParagraph(h.meta, { italic: true, align: 'center', spaceAfter: 240 }),
  ];
}

function activitySection(
  ctx: BuildContext,
  activity: LessonActivity,
  content: LessonPlanActivity,
): DocxBlock[] {
  const cell = inTableContext(ctx, STEP_CELL);
  // The header row and each step's label row keep with the row after them.
  const head = { bold: true, shade: true, keepNext: true };
  const rows: CellSpec[][] = [
    [textCell('Hoạt động của GV – HS', head), textCell('Dự kiến sản phẩm', head)],
  ];
  for (const step of content.steps) {
    rows.push([textCell(stepLabelOrEmpty(step.key), { ...head, span: 2, align: 'left' })]);
    rows.push([
      { children: richDocToParagraphs(step.gv_hs, cell) },
      { children: richDocToParagraphs(step.du_kien, cell) },
    ]);
  }
  return [
    subHeading(activity.title),
    fieldLabel('a) Mục tiêu'),
    ...richDocToParagraphs(content.muc_tieu, ctx),
    fieldLabel('b) Nội dung'),
    ...richDocToParagraphs(content.noi_dung, ctx),
    fieldLabel('c) Sản phẩm'),
    ...richDocToParagraphs(content.san_pham, ctx),
    fieldLabel('d) Tổ chức thực hiện'),
    docTable(rows, { bordered: true, columnWidths: STEP_COLUMNS, headerRows: 1 }),
    docParagraph([]),
  ];
}
