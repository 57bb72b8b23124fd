// Drafts as they are stored under `lessonPlanDrafts` and `examDrafts`, for the history tests.
import { lessonPlanRequest } from '../../../api/testing/fixtures';
import { readyConfig } from '../../../lesson-plan/testing/fixtures';

export function storedLessonPlan(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'lp-1',
    title: 'Giáo án Tính đơn điệu và cực trị của hàm số',
    createdAt: '2026-10-01T00:00:00.000Z',
    updatedAt: '2026-11-04T00:00:00.000Z',
    config: readyConfig(),
    request: lessonPlanRequest({ issuedAt: '2026-10-01T00:00:00.000Z' }),
    overview: null,
    activities: {},
    ...over,
  };
}

export { storedExamDraft as storedExam } from '../../../exam/testing/exam-fixtures';
