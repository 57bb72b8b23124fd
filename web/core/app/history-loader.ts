// The start page's rows: the account's lesson-plan drafts, then its exam drafts, then the
// sample rows. Stored drafts are read defensively: a damaged field blanks its cell, never
// the page.
import type { ExamDraftRepository, ExamSummary } from '../../exam/exam-drafts';
import type { LessonPlanDraftRepository, LessonPlanSummary } from '../../lesson-plan/drafts';
import { isBookSeries, isSubject } from '../education';
import type { HistoryItem } from '../history/history-item';

export interface HistorySources {
  lessonPlanDrafts: Pick<LessonPlanDraftRepository, 'summaries'>;
  examDrafts: Pick<ExamDraftRepository, 'summaries'>;
  loadHistory: () => Promise<HistoryItem[]>;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const gradeOf = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;

/** An address segment that reads back as the same id, whatever the stored id holds. */
const segment = (id: string) => encodeURIComponent(id);

export function lessonPlanRow(draft: LessonPlanSummary): HistoryItem {
  const request = draft.request as Partial<LessonPlanSummary['request']>;
  return {
    id: draft.id,
    title: draft.title,
    type: 'lesson-plan',
    subject: text(request.subject),
    grade: gradeOf(request.grade),
    bookSeries: text(request.bookSeries),
    createdAt: draft.updatedAt,
    href: `/giao-an/${segment(draft.id)}`,
  };
}

/** Null for an exam draft without a grade or with a series or subject outside the lists. */
export function examRow(draft: ExamSummary): HistoryItem | null {
  const { bookSeries, subject } = draft.setup;
  const grade = gradeOf(draft.setup.grade);
  if (grade === null || !isBookSeries(bookSeries) || !isSubject(subject)) return null;
  return {
    id: draft.id,
    title: draft.title,
    type: 'exam',
    subject,
    grade,
    bookSeries,
    createdAt: draft.updatedAt,
    href: `/de-kiem-tra/${segment(draft.id)}`,
  };
}

export function createHistoryLoader(sources: HistorySources): () => Promise<HistoryItem[]> {
  return async () => {
    const [plans, exams, samples] = await Promise.all([
      sources.lessonPlanDrafts.summaries(),
      sources.examDrafts.summaries(),
      sources.loadHistory(),
    ]);
    return [
      ...plans.map(lessonPlanRow),
      ...exams.map(examRow).filter((row): row is HistoryItem => row !== null),
      ...samples,
    ];
  };
}
