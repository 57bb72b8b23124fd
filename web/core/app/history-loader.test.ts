import { describe, expect, test } from 'vitest';
import { createExamDraftRepository, isExamDraft } from '../../exam/exam-drafts';
import { createLessonPlanDraftRepository, isLessonPlanDraft } from '../../lesson-plan/drafts';
import { logLines, memoryStorage } from '../../lesson-plan/testing/fixtures';
import { loadSampleHistory } from '../history/history-item';
import type { StorageAdapter } from '../storage/storage-adapter';
import { withEmptied } from '../storage/stored-lists';
import { createHistoryLoader } from './history-loader';
import { storedExam, storedLessonPlan } from './testing/stored-drafts';

function loaderOver(storage: StorageAdapter) {
  const log = logLines();
  const load = createHistoryLoader({
    lessonPlanDrafts: createLessonPlanDraftRepository(storage, log.logger),
    examDrafts: createExamDraftRepository(storage, log.logger),
    loadHistory: loadSampleHistory,
  });
  return { load, log };
}

const setup = (over: Record<string, unknown>) => ({
  setup: {
    examType: 'giua-ky-1',
    duration: 90,
    grade: 12,
    bookSeries: 'KNTT',
    subject: 'Toan',
    ...over,
  },
});

describe('the history loader', () => {
  test('lesson plans in stored order, then exams with a full setup, then the samples', async () => {
    const { load } = loaderOver(
      memoryStorage({
        lessonPlanDrafts: [
          storedLessonPlan({
            id: 'lp-2',
            title: 'Giáo án B',
            updatedAt: '2026-11-02T00:00:00.000Z',
          }),
          storedLessonPlan(),
        ],
        examDrafts: [
          storedExam({ id: 'no-grade', ...setup({ grade: null }) }),
          storedExam({ id: 'series-case', ...setup({ bookSeries: 'kntt' }) }),
          storedExam({ id: 'subject-label', ...setup({ subject: 'Toán' }) }),
          storedExam({ id: 'ex-2', ...setup({ grade: 10, bookSeries: 'CD', subject: 'VatLi' }) }),
        ],
      }),
    );
    const rows = await load();
    expect(rows.map((r) => r.id)).toEqual([
      'lp-2',
      'lp-1',
      'ex-2',
      'm1',
      'm2',
      'm3',
      'm4',
      'm5',
      'm6',
    ]);
    expect(rows[1]).toEqual({
      id: 'lp-1',
      title: 'Giáo án Tính đơn điệu và cực trị của hàm số',
      type: 'lesson-plan',
      subject: 'Toan',
      grade: 12,
      bookSeries: 'KNTT',
      // The last save dates the row, not the first.
      createdAt: '2026-11-04T00:00:00.000Z',
      href: '/giao-an/lp-1',
    });
    expect(rows[2]).toEqual({
      id: 'ex-2',
      title: 'Ma trận Giữa kỳ I – Toán 12',
      type: 'exam',
      subject: 'VatLi',
      grade: 10,
      bookSeries: 'CD',
      createdAt: '2026-11-06T00:00:00.000Z',
      href: '/de-kiem-tra/ex-2',
    });
    expect(rows.slice(3).every((r) => r.href === undefined)).toBe(true);
  });

  test('damaged lesson-plan fields blank their cells; unreadable lists give no rows of that kind', async () => {
    const { load, log } = loaderOver(
      memoryStorage({
        lessonPlanDrafts: [
          storedLessonPlan({
            id: 'a/b?c',
            updatedAt: 'không rõ',
            request: { lesson: {}, subject: { code: 'Toan' }, grade: '12', bookSeries: 7 },
          }),
          { id: 'x' },
        ],
        examDrafts: { not: 'a list' },
      }),
    );
    const rows = await load();
    expect(rows[0]).toMatchObject({
      subject: '',
      grade: null,
      bookSeries: '',
      createdAt: 'không rõ',
      // The address reads back as the same id.
      href: '/giao-an/a%2Fb%3Fc',
    });
    expect(rows.map((r) => r.id)).toEqual(['a/b?c', 'm1', 'm2', 'm3', 'm4', 'm5', 'm6']);
    expect(log.named('draft-load-failed')).toMatchObject([{ skipped: 1 }]);
    expect(log.named('exam-draft-load-failed')).toMatchObject([{ reason: 'not-array' }]);
  });

  // The history reads summaries: each kind's check must see no difference from the draft.
  test.each([
    [
      'lesson plan',
      isLessonPlanDraft,
      ['overview', 'activities'],
      storedLessonPlan,
      [
        {},
        { activities: { 'khoi-dong': { content: { steps: [] }, variant: 0, edited: false } } },
        { overview: { objectives: [] } },
        { activities: [] },
        { activities: 'text' },
        { activities: null },
        { overview: 'text' },
      ],
    ],
    [
      'exam',
      isExamDraft,
      ['questions'],
      storedExam,
      [
        {},
        { questions: { s1: { kind: 'mcq', stem: 'x' } } },
        { questions: [] },
        { questions: null },
        { cells: [] },
      ],
    ],
  ] as const)(
    'a %s summary passes the check exactly when its draft does',
    (_kind, isValid, bulky, make, changes) => {
      for (const change of changes) {
        const draft = make(change);
        expect(isValid(withEmptied(draft, bulky)), JSON.stringify(change)).toBe(isValid(draft));
      }
    },
  );

  test('a storage that cannot be read still shows the samples', async () => {
    const failing: StorageAdapter = {
      get: async () => {
        throw new Error('EIO');
      },
      set: async () => {},
      flush: async () => {},
    };
    const { load } = loaderOver(failing);
    expect((await load()).map((r) => r.id)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6']);
  });
});
