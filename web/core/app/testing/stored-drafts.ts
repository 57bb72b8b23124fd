// Drafts as they are stored under `lessonPlanDrafts` and `examDrafts`, for the history tests.
import { lessonPlanRequest } from '../../../api/testing/fixtures';
import { lessonIds, TOAN_12_KNTT } from '../../../exam/testing/exam-fixtures';
import { emptyLessonCells } from '../../../exam/matrix';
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

export function storedExam(over: Record<string, unknown> = {}): Record<string, unknown> {
  const [first] = lessonIds();
  return {
    id: 'ex-1',
    title: 'Ma trận Giữa kỳ I – Toán 12',
    createdAt: '2026-10-01T00:00:00.000Z',
    updatedAt: '2026-11-06T00:00:00.000Z',
    setup: { ...TOAN_12_KNTT },
    structureInput: {
      p1: { questions: '12', points: '3' },
      p2: { questions: '4', points: '4' },
      p3: { questions: '6', points: '3' },
    },
    ratioInput: { biet: '40', hieu: '30', van_dung: '30' },
    selected: [first],
    cells: { [first]: emptyLessonCells() },
    step: 2,
    locked: false,
    questions: {},
    ...over,
  };
}
