import { beforeEach, describe, expect, it } from 'vitest';
import { countingIds } from '../api/testing/fixtures';
import type { Clock } from '../core/clock';
import {
  createExamDraftRepository,
  examDraftTitle,
  isExamDraft,
  openedDraftFields,
  saveExamDraft,
  type ExamDraft,
} from './exam-drafts';
import { resetExamStore, useExamStore } from './exam-store';
import { emptyLessonCells } from './matrix';
import {
  captureLog,
  examWithCells,
  lessonIds,
  memoryStorage,
  partOneCells,
  storedExamDraft,
  TOAN_12_KNTT,
} from './testing/exam-fixtures';
import { mcq } from './testing/questions';

const exam = () => useExamStore.getState();
const IDS = lessonIds();

function steppingClock(start = Date.parse('2026-03-01T02:00:00.000Z')): Clock {
  let t = start;
  return { now: () => new Date((t += 60_000)) };
}

function draft(over: Record<string, unknown> = {}): ExamDraft {
  return storedExamDraft({
    id: 'd-1',
    createdAt: '2026-03-01T02:00:00.000Z',
    updatedAt: '2026-03-01T02:05:00.000Z',
    step: 3,
    locked: true,
    examSessionId: 'sess-1',
    ...over,
  }) as unknown as ExamDraft;
}

let mem: ReturnType<typeof memoryStorage>;
let log: ReturnType<typeof captureLog>;
let deps: Parameters<typeof saveExamDraft>[0];

beforeEach(() => {
  resetExamStore();
  mem = memoryStorage();
  log = captureLog();
  deps = {
    drafts: createExamDraftRepository(mem.storage, log.logger),
    clock: steppingClock(),
    ids: countingIds('d'),
    logger: log.logger,
  };
});

describe('the exam draft check', () => {
  const cells = (c: unknown) => draft({ cells: { [IDS[0]]: c } });
  it.each<[string, unknown, boolean]>([
    ['a full draft', draft(), true],
    [
      'a draft without questions or session',
      { ...draft(), questions: undefined, examSessionId: 7 },
      true,
    ],
    ['a list', [draft()], false],
    ['a missing title', draft({ title: undefined }), false],
    ['a text duration', draft({ setup: { ...TOAN_12_KNTT, duration: '90' } }), false],
    ['a text grade', draft({ setup: { ...TOAN_12_KNTT, grade: '12' } }), false],
    ['a null grade', draft({ setup: { ...TOAN_12_KNTT, grade: null } }), true],
    [
      'a numeric count text',
      draft({ structureInput: { ...draft().structureInput, p2: { questions: 4, points: '4' } } }),
      false,
    ],
    ['a missing part', draft({ structureInput: { p1: draft().structureInput.p1 } }), false],
    ['a missing ratio level', draft({ ratioInput: { biet: '40', hieu: '60' } }), false],
    ['a scope with a number', draft({ selected: [IDS[0], 3] }), false],
    ['cells as a list', draft({ cells: [] }), false],
    [
      'a negative count',
      cells({ ...emptyLessonCells(), p1: { biet: -1, hieu: 0, van_dung: 0 } }),
      false,
    ],
    [
      'a fractional count',
      cells({ ...emptyLessonCells(), p3: { biet: 0.5, hieu: 0, van_dung: 0 } }),
      false,
    ],
    ['a missing level', cells({ ...emptyLessonCells(), p2: { biet: 0, hieu: 0 } }), false],
    [
      'an absurd count',
      cells({ ...emptyLessonCells(), p1: { biet: 1e9, hieu: 0, van_dung: 0 } }),
      false,
    ],
    ['step 4', draft({ step: 4 }), false],
    ['locked as text', draft({ locked: 'true' }), false],
  ])('%s: %s', (_name, entry, valid) => {
    expect(isExamDraft(entry)).toBe(valid);
  });

  it('hides damaged drafts behind the exam-draft log prefix', async () => {
    await mem.storage.set('examDrafts', [draft(), { id: 'x' }, draft({ id: 'd-2', step: 0 })]);
    expect((await deps.drafts.list()).map((d) => d.id)).toEqual(['d-1']);
    expect(await deps.drafts.get('d-2')).toBeNull();
    expect(log.lines[0]).toMatchObject({
      level: 'error',
      msg: 'exam-draft-load-failed',
      code: 'DRAFT_LOAD_FAILED',
      skipped: 2,
    });
  });
});

describe('saveExamDraft', () => {
  it('saves nothing with an empty scope: no draft, no line, no error', async () => {
    exam().reset(
      TOAN_12_KNTT,
      {
        p1: { questions: 12, points: 3 },
        p2: { questions: 4, points: 4 },
        p3: { questions: 6, points: 3 },
      },
      { biet: 40, hieu: 30, van_dung: 30 },
    );
    expect(await saveExamDraft(deps)).toBeUndefined();
    expect(mem.data.size).toBe(0);
    expect(log.lines).toEqual([]);
  });

  it('creates the draft once, then keeps its id and creation time', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 2));
    exam().setQuestion('p1·x·biet·1', { variant: 1, edited: true, content: mcq() });
    exam().setQuestion('p1·x·biet·2', { variant: 0, edited: false, content: null, failed: true });
    expect(await saveExamDraft(deps)).toEqual({ ok: true, value: 'd-1' });
    const [first] = (await mem.storage.get('examDrafts')) as ExamDraft[];
    expect(first).toMatchObject({
      id: 'd-1',
      title: 'Ma trận Giữa kỳ I – Toán 12',
      createdAt: '2026-03-01T02:01:00.000Z',
      updatedAt: '2026-03-01T02:01:00.000Z',
      setup: TOAN_12_KNTT,
      selected: [IDS[0]],
      step: 1,
      locked: false,
      questions: { 'p1·x·biet·1': { variant: 1, edited: true, content: mcq() } },
    });
    expect('examSessionId' in first).toBe(false);
    expect(isExamDraft(first)).toBe(true);
    expect(exam()).toMatchObject({ draftId: 'd-1', createdAt: first.createdAt, dirty: false });
    expect(log.lines).toEqual([
      expect.objectContaining({ level: 'info', msg: 'exam-draft-saved', draftId: 'd-1' }),
    ]);

    exam().setExamSession('sess-9');
    exam().bump(IDS[0], 'p1', 'hieu', 1);
    await saveExamDraft(deps);
    const stored = (await mem.storage.get('examDrafts')) as ExamDraft[];
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({
      id: 'd-1',
      createdAt: '2026-03-01T02:01:00.000Z',
      updatedAt: '2026-03-01T02:02:00.000Z',
      examSessionId: 'sess-9',
    });
  });

  it.each([
    [{ ...TOAN_12_KNTT, grade: null }, 'Ma trận Giữa kỳ I – Toán'],
    [
      { ...TOAN_12_KNTT, subject: 'MonMoi', examType: 'cuoi-ky-2' },
      'Ma trận Cuối kỳ II – MonMoi 12',
    ],
    [{ ...TOAN_12_KNTT, examType: 'khac', grade: 10 }, 'Ma trận khac – Toán 10'],
  ])('titles %j as %j', (setup, title) => {
    expect(examDraftTitle(setup)).toBe(title);
  });

  it('reports a failed write, logs it and leaves the exam unsaved', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    mem.fail(new Error('đĩa đầy'));
    const result = await saveExamDraft(deps);
    expect(result).toMatchObject({ ok: false, error: { code: 'DRAFT_SAVE_FAILED' } });
    expect(log.lines).toEqual([
      expect.objectContaining({
        level: 'error',
        msg: 'exam-draft-save-failed',
        code: 'DRAFT_SAVE_FAILED',
        draftId: 'd-1',
        cause: 'Error: đĩa đầy',
      }),
    ]);
    expect(exam()).toMatchObject({ draftId: null, dirty: true });
  });

  it('refuses to overwrite a damaged list, with an empty cause', async () => {
    await mem.storage.set('examDrafts', { not: 'a list' });
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    expect(await saveExamDraft(deps)).toMatchObject({ ok: false });
    expect(log.lines.at(-1)).toMatchObject({ msg: 'exam-draft-save-failed', cause: '' });
    expect(await mem.storage.get('examDrafts')).toEqual({ not: 'a list' });
  });

  it('turns anything thrown into DRAFT_SAVE_FAILED', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    const result = await saveExamDraft({
      ...deps,
      ids: {
        next: () => {
          throw new Error('không có id');
        },
      },
    });
    expect(result).toMatchObject({
      ok: false,
      error: { code: 'DRAFT_SAVE_FAILED', message: 'lỗi không mong đợi khi lưu' },
    });
    expect(log.lines.at(-1)).toMatchObject({
      msg: 'exam-draft-save-failed',
      cause: 'Error: không có id',
    });
  });

  it('writes the exam as it was when the save started; a change meanwhile stays unsaved', async () => {
    examWithCells(partOneCells(IDS.slice(0, 1), 1));
    mem.hold();
    const saving = saveExamDraft(deps);
    await Promise.resolve();
    exam().setRatio('biet', '50');
    mem.releaseAll();
    expect(await saving).toEqual({ ok: true, value: 'd-1' });
    const [stored] = (await mem.storage.get('examDrafts')) as ExamDraft[];
    expect(stored.ratioInput.biet).toBe('40');
    expect(exam()).toMatchObject({ draftId: 'd-1', dirty: true });
  });
});

describe('opening a stored draft', () => {
  it('takes the draft as it is when the catalogue still has its lessons', () => {
    const opened = openedDraftFields(
      draft({ questions: { 'p1·a·biet·1': { variant: 0, edited: false, content: mcq() } } }),
      countingIds('s'),
    );
    expect(opened.lessonsDropped).toBe(false);
    expect(opened.questionsDropped).toBe(0);
    expect(opened.fields).toMatchObject({
      draftId: 'd-1',
      createdAt: '2026-03-01T02:00:00.000Z',
      step: 3,
      locked: true,
      examSessionId: 'sess-1',
      questions: { 'p1·a·biet·1': { variant: 0, edited: false, content: mcq() } },
    });
  });

  it('drops unknown lessons and reopens a locked draft that lost some on the open matrix', () => {
    const opened = openedDraftFields(
      draft({
        selected: ['GONE', IDS[0]],
        cells: { GONE: emptyLessonCells(), [IDS[0]]: emptyLessonCells() },
        examSessionId: '',
        questions: { 'p1·GONE·biet·1': { variant: 0, edited: false, content: { kind: 'mcq' } } },
        extra: 'kept out',
      }),
      countingIds('s'),
    );
    expect(opened).toMatchObject({ lessonsDropped: true, questionsDropped: 1 });
    expect(opened.fields).toMatchObject({
      selected: [IDS[0]],
      cells: { [IDS[0]]: emptyLessonCells() },
      step: 1,
      locked: false,
      examSessionId: 's-1',
    });
    expect('extra' in opened.fields).toBe(false);
  });

  it('drops every lesson of a book series no longer known', () => {
    const opened = openedDraftFields(
      draft({ setup: { ...TOAN_12_KNTT, bookSeries: 'CU' }, locked: false, step: 2 }),
      countingIds('s'),
    );
    expect(opened.lessonsDropped).toBe(true);
    expect(opened.fields).toMatchObject({ selected: [], cells: {}, step: 2 });
  });
});
