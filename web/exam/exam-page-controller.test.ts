import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { countingIds } from '../api/testing/fixtures';
import { messageFor } from '../core/errors';
import { openEdit } from '../core/unsaved/open-edits';
import { createExamDraftRepository, type ExamDraft } from './exam-drafts';
import {
  createExamPageController,
  defaultExamSetup,
  EXAM_DOC_WORD,
  type ExamPageController,
  type ExamProfile,
} from './exam-page-controller';
import { examSlots, resetExamStore, useExamStore } from './exam-store';
import { emptyLessonCells } from './matrix';
import { createQuestionGenerationQueue, type QuestionGenerationQueue } from './question-queue';
import {
  captureLog,
  examWithCells,
  fakeGenerator,
  lessonIds,
  memoryStorage,
  partOneCells,
  storedExamDraft,
  TOAN_12_KNTT,
} from './testing/exam-fixtures';
import { mcq } from './testing/questions';

const exam = () => useExamStore.getState();
const IDS = lessonIds();
const PROFILE = { subject: 'Toan', bookSeries: 'KNTT', grades: [10, 12] };
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

let mem: ReturnType<typeof memoryStorage>;
let log: ReturnType<typeof captureLog>;
let controller: ExamPageController;
let queue: QuestionGenerationQueue | null = null;

function newController() {
  return createExamPageController({
    drafts: createExamDraftRepository(mem.storage, log.logger),
    clock: { now: () => new Date('2026-03-01T02:00:00.000Z') },
    ids: countingIds('id'),
    logger: log.logger,
  });
}

const storedDrafts = async () => ((await mem.storage.get('examDrafts')) ?? []) as ExamDraft[];

beforeEach(() => {
  resetExamStore();
  mem = memoryStorage();
  log = captureLog();
  controller = newController();
});
afterEach(() => {
  queue?.dispose();
  queue = null;
});

describe('defaultExamSetup', () => {
  it.each<[ExamProfile, number | null, string]>([
    [PROFILE, 12, 'KNTT'],
    [{ ...PROFILE, grades: [12, 10] }, 12, 'KNTT'],
    [{ ...PROFILE, grades: [11, 10] }, 11, 'KNTT'],
    [{ ...PROFILE, grades: [] }, null, 'KNTT'],
    [{ subject: 'Toan' }, null, ''],
  ])('%j starts at grade %j', (profile, grade, bookSeries) => {
    expect(defaultExamSetup(profile)).toEqual({
      examType: 'giua-ky-1',
      duration: 90,
      grade,
      bookSeries,
      subject: 'Toan',
    });
  });
});

describe('saving', () => {
  it('runs two quick saves one after the other, the second writing the newer state', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    mem.hold();
    const first = controller.examSaver();
    await settle();
    exam().setRatio('biet', '45');
    const second = controller.examSaver();
    await settle();
    expect(mem.held()).toBe(1); // the second waits for the first to be written
    expect(controller.page.getState().saving).toBe(true);
    mem.release();
    await settle();
    expect(mem.held()).toBe(1);
    expect((await storedDrafts())[0].ratioInput.biet).toBe('40');
    expect(exam().dirty).toBe(true);
    mem.releaseAll();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect((await storedDrafts())[0].ratioInput.biet).toBe('45');
    expect(await storedDrafts()).toHaveLength(1);
    expect(exam().dirty).toBe(false);
    expect(controller.page.getState()).toMatchObject({ saving: false, savedThisVisit: true });
  });

  it('keeps a failed save as the page error until the next save', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    mem.fail(new Error('đĩa đầy'));
    expect(await controller.examSaver()).toBe(false);
    const { saveError } = controller.page.getState();
    expect(saveError && messageFor(saveError, EXAM_DOC_WORD)).toBe(
      'Không lưu được đề kiểm tra. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    );
    mem.fail(null);
    expect(await controller.examSaver()).toBe(true);
    expect(controller.page.getState().saveError).toBeNull();
  });

  it('saves with Ctrl+S in either case, unless nothing is in scope or a save is running', async () => {
    const key = (init: KeyboardEventInit) =>
      new KeyboardEvent('keydown', { cancelable: true, ...init });
    const press = (init: KeyboardEventInit) => {
      const e = key(init);
      controller.onKeyDown(e);
      return e.defaultPrevented;
    };
    exam().reset(
      TOAN_12_KNTT,
      {
        p1: { questions: 1, points: 10 },
        p2: { questions: 0, points: 0 },
        p3: { questions: 0, points: 0 },
      },
      { biet: 100, hieu: 0, van_dung: 0 },
    );
    expect(press({ key: 's', ctrlKey: true })).toBe(true);
    await settle();
    expect(mem.data.size).toBe(0);

    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    expect(press({ key: 's', ctrlKey: true, shiftKey: true })).toBe(false);
    expect(press({ key: 's', ctrlKey: true, altKey: true })).toBe(false);
    expect(press({ key: 's' })).toBe(false);
    expect(press({ ctrlKey: true })).toBe(false);
    mem.hold();
    expect(press({ key: 'S', ctrlKey: true })).toBe(true);
    await settle();
    expect(press({ key: 's', ctrlKey: true })).toBe(true);
    await settle();
    mem.releaseAll();
    await settle();
    expect(log.lines.filter((l) => l.msg === 'exam-draft-saved')).toHaveLength(1);
  });
});

describe('confirming the matrix', () => {
  it('locks, saves, and reopened from its draft resumes only the missing questions', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 3));
    const gen = fakeGenerator();
    queue = createQuestionGenerationQueue({
      generator: gen.generator,
      logger: log.logger,
      ids: countingIds('g'),
    });
    expect(await controller.confirmMatrix()).toEqual({ kind: 'confirmed' });
    expect(exam()).toMatchObject({ locked: true, step: 3, draftId: 'id-2', examSessionId: 'id-1' });
    expect(gen.calls).toHaveLength(3);
    gen.calls[1].answer(mcq({ answer: 2 }));
    await settle();
    expect(await controller.examSaver()).toBe(true);
    queue.dispose();

    // A later visit of the page, after the exam was replaced in memory.
    resetExamStore();
    controller = newController();
    const gen2 = fakeGenerator();
    queue = createQuestionGenerationQueue({
      generator: gen2.generator,
      logger: log.logger,
      ids: countingIds('g'),
    });
    expect(await controller.showRoute('id-2', PROFILE)).toEqual({ kind: 'shown' });
    expect(exam()).toMatchObject({ locked: true, step: 3, examSessionId: 'id-1', dirty: false });
    const slots = examSlots(exam());
    expect(Object.keys(exam().questions)).toEqual([slots[1].key]);
    expect(gen2.calls.map((c) => c.request.slot.key)).toEqual([slots[0].key, slots[2].key]);
    expect(gen2.calls[0].request.examSessionId).toBe('exam-id-1');
  });

  it('asks before dropping cards with questions, and drops exactly those when agreed', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 2));
    const [a, b] = ['p1·KNTT-T12-C1-B-1·biet·1', 'p1·KNTT-T12-C1-B-1·biet·2'];
    exam().setQuestions({
      [a]: { variant: 0, edited: false, content: mcq() },
      [b]: { variant: 0, edited: false, content: mcq() },
      'p1·GONE·biet·1': { variant: 0, edited: false, content: mcq() },
      'p1·GONE·biet·2': { variant: 0, edited: false, content: mcq() },
      'p1·GONE·biet·3': { variant: 0, edited: false, content: null, failed: true },
    });
    expect(await controller.confirmMatrix()).toEqual({ kind: 'ask', dropping: 2 });
    expect(exam()).toMatchObject({ locked: false, step: 1 });
    expect(Object.keys(exam().questions)).toHaveLength(5);
    expect(await controller.confirmMatrix(true)).toEqual({ kind: 'confirmed' });
    expect(Object.keys(exam().questions)).toEqual([a, b]);
  });

  it('keeps one draft when the matrix is reopened while its first confirming save is written', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    mem.hold();
    const confirming = controller.confirmMatrix();
    await settle();
    exam().unlock(); // "Sửa ma trận" before the write is done
    mem.releaseAll();
    expect(await confirming).toEqual({ kind: 'confirmed' });
    expect(exam()).toMatchObject({ draftId: 'id-2', locked: false, step: 1, dirty: true });

    exam().bump(IDS[0], 'p1', 'biet', 1);
    expect(await controller.examSaver()).toBe(true);
    expect(await controller.confirmMatrix()).toEqual({ kind: 'confirmed' });
    const stored = await storedDrafts();
    expect(stored.map((d) => d.id)).toEqual(['id-2']);
    expect(stored[0]).toMatchObject({ locked: true, step: 3, createdAt: exam().createdAt });
    expect(exam()).toMatchObject({ draftId: 'id-2', dirty: false });
  });

  it('restores the cards and the open matrix when its save fails, after ending the generations', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 2));
    const kept = 'p1·KNTT-T12-C1-B-1·biet·1';
    const cards = {
      [kept]: { variant: 1, edited: true, content: mcq({ answer: 3 }) },
      'p1·GONE·biet·1': { variant: 0, edited: false, content: mcq() },
    };
    exam().setQuestions(cards);
    const gen = fakeGenerator({ deaf: true });
    queue = createQuestionGenerationQueue({
      generator: gen.generator,
      logger: log.logger,
      ids: countingIds('g'),
    });
    mem.hold();
    mem.fail(new Error('đĩa đầy'));
    const confirming = controller.confirmMatrix(true);
    await settle();
    expect(exam()).toMatchObject({ locked: true, step: 3 });
    expect(Object.keys(exam().questions)).toEqual([kept]);
    expect(controller.page.getState().confirming).toBe(true);
    expect(await controller.confirmMatrix(true)).toEqual({ kind: 'ignored' });
    expect(gen.calls).toHaveLength(1); // the one slot without a card

    mem.releaseAll();
    expect(await confirming).toEqual({ kind: 'failed' });
    expect(gen.calls[0].signal?.aborted).toBe(true);
    expect(log.lines).toContainEqual(
      expect.objectContaining({ msg: 'exam-generate-aborted', pending: 1 }),
    );
    gen.calls[0].answer();
    await settle();
    expect(exam()).toMatchObject({
      locked: false,
      step: 2,
      examSessionId: 'id-1',
      questions: cards,
    });
    expect(controller.page.getState()).toMatchObject({ confirming: false });
    expect(controller.page.getState().saveError?.code).toBe('DRAFT_SAVE_FAILED');
    expect(exam().dirty).toBe(true);
  });
});

describe('opening the page', () => {
  async function storeDraft(over: Record<string, unknown> = {}) {
    const d = storedExamDraft({
      id: 'd-7',
      createdAt: '2026-02-01T00:00:00.000Z',
      updatedAt: '2026-02-02T00:00:00.000Z',
      ...over,
    });
    await mem.storage.set('examDrafts', [d]);
    return d;
  }

  it('starts a new exam from the profile the first time, and keeps unsaved work after', async () => {
    exam().setRatio('biet', '99'); // a saved-looking exam: not dirty after reset below
    exam().markSaved('old', 't');
    expect(await controller.showRoute(undefined, PROFILE)).toEqual({ kind: 'shown' });
    expect(exam()).toMatchObject({ draftId: null, setup: { ...TOAN_12_KNTT }, dirty: false });

    exam().setRatio('biet', '50');
    const again = newController();
    await again.showRoute(undefined, PROFILE);
    expect(exam()).toMatchObject({ ratioInput: { biet: '50' }, dirty: true });
  });

  it('reports a missing or damaged draft as not found', async () => {
    await storeDraft({ id: 'broken', step: 9 });
    for (const id of ['nope', 'broken']) {
      expect(await controller.showRoute(id, PROFILE)).toEqual({
        kind: 'not-found',
        notice: 'Không tìm thấy đề kiểm tra.',
      });
      expect(log.lines.at(-1)).toMatchObject({
        level: 'warn',
        msg: 'exam-draft-not-found',
        code: 'DRAFT_NOT_FOUND',
        draftId: id,
      });
    }
    expect(controller.page.getState().opening).toBe(false);
  });

  it('opens a draft, keeps it on a second visit to the same id, and gives it a session id', async () => {
    await storeDraft();
    const opening = controller.showRoute('d-7', PROFILE);
    expect(controller.page.getState().opening).toBe(true);
    await opening;
    expect(exam()).toMatchObject({ draftId: 'd-7', step: 2, examSessionId: 'id-1', dirty: false });
    exam().setRatio('biet', '41');
    await controller.showRoute('d-7', PROFILE);
    expect(exam()).toMatchObject({ ratioInput: { biet: '41' }, dirty: true });
    // Without a draft id after one: unsaved work stays.
    await controller.showRoute(undefined, PROFILE);
    expect(exam().ratioInput.biet).toBe('41');
  });

  it('keeps a saved exam with a question open in its editor when the address loses its id', async () => {
    await storeDraft();
    await controller.showRoute('d-7', PROFILE);
    const edit = openEdit({ source: 'exam', commit: () => {} });
    edit.setChanged(true);
    try {
      await controller.showRoute(undefined, PROFILE);
      expect(exam()).toMatchObject({ draftId: 'd-7', step: 2, dirty: false });
    } finally {
      edit.close();
    }
    // With the editor closed unchanged, the address without an id starts a new exam.
    await controller.showRoute('d-7', PROFILE);
    await controller.showRoute(undefined, PROFILE);
    expect(exam()).toMatchObject({ draftId: null, step: 1 });
  });

  it('reports lessons and cards that no longer fit', async () => {
    await storeDraft({
      selected: ['GONE', IDS[0]],
      cells: { GONE: emptyLessonCells(), [IDS[0]]: emptyLessonCells() },
      locked: true,
      step: 3,
      examSessionId: 'kept',
      questions: { 'p1·GONE·biet·1': { variant: 0, edited: false, content: null }, bad: 1 },
    });
    await controller.showRoute('d-7', PROFILE);
    expect(controller.page.getState().notice).toBe('Một số bài không còn trong dữ liệu đã bị bỏ.');
    expect(exam()).toMatchObject({
      locked: false,
      step: 1,
      selected: [IDS[0]],
      examSessionId: 'kept',
    });
    expect(log.lines.map((l) => [l.msg, l.count])).toEqual([
      ['exam-draft-lessons-dropped', undefined],
      ['exam-draft-questions-dropped', 2],
    ]);
  });

  it('ignores a reply that comes after the route moved on or the page closed', async () => {
    await storeDraft();
    const late = controller.showRoute('d-7', PROFILE);
    await controller.showRoute(undefined, PROFILE);
    expect(await late).toEqual({ kind: 'stale' });
    expect(exam().draftId).toBeNull();

    const closing = controller.showRoute('d-7', PROFILE);
    controller.close();
    expect(await closing).toEqual({ kind: 'stale' });
    expect(exam().draftId).toBeNull();
  });

  it('survives a repository that throws', async () => {
    const broken = createExamPageController({
      drafts: {
        list: vi.fn(),
        summaries: vi.fn(),
        save: vi.fn(),
        get: () => Promise.reject(new Error('hỏng')),
      },
      clock: { now: () => new Date() },
      ids: countingIds(),
      logger: log.logger,
    });
    expect((await broken.showRoute('x', PROFILE)).kind).toBe('not-found');
  });
});
