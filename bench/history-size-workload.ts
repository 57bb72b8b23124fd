// The history-size benchmark's page side. In Node: a teacher's history of drafts made by the
// page's own save code (half full lesson plans with formulas, half 60-question exams). In
// the real program's page: timed saves of one more lesson plan and one more exam into that
// history, through the settings-file adapter and the real store plug-in.
import type { Logger } from '../web/core/logger';
import type { StorageAdapter } from '../web/core/storage/storage-adapter';
import { createStoreFileAdapter } from '../web/core/storage/store-file-adapter';
import { scopedStorage } from '../web/core/storage/scoped-storage';
import { createExamDraftRepository, saveExamDraft } from '../web/exam/exam-drafts';
import { useExamStore } from '../web/exam/exam-store';
import { createLessonPlanDraftRepository } from '../web/lesson-plan/drafts';
import { useLessonPlanStore } from '../web/lesson-plan/lesson-plan-store';
import { saveLessonPlanDraft } from '../web/lesson-plan/save-lesson-plan-draft';
import { confirmedExam } from './exam-draft-workload';
import { loadFullPlan } from './lesson-plan-draft-workload';

/** The signed-in teacher of the benchmark's settings file. */
export const ACCOUNT = 'demo';

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };

function memoryStorage(): StorageAdapter {
  const values = new Map<string, unknown>();
  return {
    get: async (key) => values.get(key),
    set: async (key, value) => void values.set(key, value),
    flush: async () => {},
  };
}

function savers(storage: StorageAdapter, ids: { next(): string }, clock: { now(): Date }) {
  const plans = createLessonPlanDraftRepository(storage, quiet);
  const exams = createExamDraftRepository(storage, quiet);
  return {
    async lessonPlan(fresh: boolean) {
      if (fresh) useLessonPlanStore.setState({ draftId: null, createdAt: null });
      const r = await saveLessonPlanDraft({ drafts: plans, clock, ids, logger: quiet });
      if (!r?.ok) throw new Error('the lesson plan was not saved');
    },
    async exam() {
      const r = await saveExamDraft({ drafts: exams, clock, ids, logger: quiet });
      if (!r?.ok) throw new Error('the exam was not saved');
    },
  };
}

/** `count` drafts, a lesson plan and an exam in turn, each list newest first. */
export async function makeDrafts(
  count: number,
): Promise<{ lessonPlanDrafts: unknown[]; examDrafts: unknown[] }> {
  const storage = memoryStorage();
  let t = Date.parse('2025-09-05T01:00:00.000Z');
  let n = 0;
  const save = savers(
    storage,
    { next: () => `00000000-0000-4000-8000-${String((n += 1)).padStart(12, '0')}` },
    { now: () => new Date((t += 3_600_000)) },
  );
  loadFullPlan();
  for (let i = 0; i < count; i++) {
    if (i % 2 === 0) {
      await save.lessonPlan(true);
    } else {
      confirmedExam();
      await save.exam();
    }
  }
  return {
    lessonPlanDrafts: ((await storage.get('lessonPlanDrafts')) as unknown[] | undefined) ?? [],
    examDrafts: ((await storage.get('examDrafts')) as unknown[] | undefined) ?? [],
  };
}

/** The settings file of the signed-in teacher, with a profile, holding the given drafts. */
export function signedInSettings(drafts: {
  lessonPlanDrafts: unknown[];
  examDrafts: unknown[];
}): string {
  return JSON.stringify({
    'account.user': {
      id: ACCOUNT,
      email: 'lan@example.vn',
      fullName: 'Nguyễn Thị Lan',
      plan: 'demo',
      hasPassword: true,
      hasGoogle: false,
    },
    'account.refreshToken': 'demo-refresh',
    'storage.legacyOwner': ACCOUNT,
    'storage.legacyDone': true,
    [`acct:${ACCOUNT}:teacherProfile`]: {
      schoolName: 'THPT Chu Văn An',
      department: 'Tổ Toán – Tin',
      fullName: 'Nguyễn Thị Lan',
      grades: [12],
      subject: 'Toan',
      bookSeries: 'KNTT',
      educationDept: '',
      place: '',
      updatedAt: '2026-12-01T08:00:00.000Z',
    },
    [`acct:${ACCOUNT}:lessonPlanDrafts`]: drafts.lessonPlanDrafts,
    [`acct:${ACCOUNT}:examDrafts`]: drafts.examDrafts,
  });
}

let inPage: ReturnType<typeof savers> | null = null;

/** In the program's page: a plan and an exam in their stores, saved into the account. */
export async function prepareSaves(): Promise<void> {
  const root = await createStoreFileAdapter('settings.json');
  inPage = savers(
    scopedStorage(root, ACCOUNT),
    { next: () => crypto.randomUUID() },
    { now: () => new Date() },
  );
  loadFullPlan();
  useLessonPlanStore.setState({ draftId: null, createdAt: null });
  confirmedExam();
}

/** One save of the plan or the exam after a small edit; gives its milliseconds. */
export async function timedSave(kind: 'lesson-plan' | 'exam'): Promise<number> {
  if (!inPage) throw new Error('prepareSaves first');
  const t0 = performance.now();
  if (kind === 'lesson-plan') {
    const s = useLessonPlanStore.getState();
    s.editActivity('luyen_tap', s.activities.luyen_tap.content!);
    await inPage.lessonPlan(false);
  } else {
    useExamStore.getState().setQuestions({ ...useExamStore.getState().questions });
    await inPage.exam();
  }
  return performance.now() - t0;
}
