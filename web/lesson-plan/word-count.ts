// The word count of the toolbar: every text the A4 page prints, counted as the teacher
// would count it on paper.
import { countWords } from '../core/text';
import { toPlainText } from '../richdoc/model';
import { NATIONAL_MOTTO, NATIONAL_TITLE, lessonPlanHeaderModel } from './lesson-plan-header';
import type { ActivitySlot, OverviewSlot } from './lesson-plan-store';
import type { ActivityKey, LessonPlanRequest } from './records';
import { LESSON_ACTIVITIES, codeLabel, stepLabelOrEmpty } from './vocabulary';

export interface WordCountInput {
  request: LessonPlanRequest | null;
  overview: OverviewSlot;
  activities: Record<ActivityKey, ActivitySlot>;
}

export function lessonPlanWordCount({ request, overview, activities }: WordCountInput): number {
  if (!request) return 0;
  const h = lessonPlanHeaderModel(request);
  const texts: string[] = [
    ...h.agency,
    NATIONAL_TITLE,
    NATIONAL_MOTTO,
    h.dateLine ?? '',
    `Họ và tên giáo viên: ${h.teacher}`,
    `Tổ bộ môn: ${h.department}`,
    'Kế hoạch bài dạy',
    h.lessonTitle,
    h.meta,
    'I. Mục tiêu 1. Về kiến thức',
    ...request.yccd.map((o) => o.text),
    ...request.digitalCompetencies.map(codeLabel),
    ...request.digitalTools.map((t) => t.label),
    'II. Thiết bị dạy học và học liệu',
    'III. Tiến trình dạy học',
  ];
  const o = overview.content;
  if (o) {
    texts.push('2. Về năng lực', '3. Về phẩm chất');
    texts.push(toPlainText(o.competencies), toPlainText(o.qualities), toPlainText(o.equipment));
  }
  // Content that is being written again still counts: it is what the plan holds.
  for (const activity of LESSON_ACTIVITIES) {
    const a = activities[activity.key]?.content;
    if (!a) continue;
    texts.push(activity.title, 'a) Mục tiêu', 'b) Nội dung', 'c) Sản phẩm', 'd) Tổ chức thực hiện');
    texts.push(toPlainText(a.muc_tieu), toPlainText(a.noi_dung), toPlainText(a.san_pham));
    for (const step of a.steps) {
      texts.push(stepLabelOrEmpty(step.key), toPlainText(step.gv_hs), toPlainText(step.du_kien));
    }
  }
  return texts.reduce((sum, t) => sum + countWords(t), 0);
}

/** Counts with a point between thousands, as Vietnamese writes them: 1.234. */
export function groupThousands(n: number): string {
  return String(Math.trunc(n)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

/** The toolbar's first status line. */
export function wordCountLine(hasRequest: boolean, count: number): string {
  return hasRequest ? `Định dạng A4 · ${groupThousands(count)} từ` : 'Chưa có nội dung';
}
