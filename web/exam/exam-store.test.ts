import { beforeEach, describe, expect, it } from 'vitest';
import { resetUiStores } from '../core/app/ui-stores';
import { emptyLessonCells } from './matrix';
import {
  examScopeLessons,
  examSlots,
  resetExamStore,
  useExamStore,
  type ExamState,
} from './exam-store';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE, STRUCTURE_PRESETS } from './structure';
import { mcq } from './testing/questions';

const exam = () => useExamStore.getState();
const SETUP = {
  examType: 'giua-ky-1',
  duration: 90,
  grade: 12,
  bookSeries: 'KNTT',
  subject: 'Toan',
};
const ORDER = ['KNTT-T12-C1-B-1', 'KNTT-T12-C1-B-2', 'KNTT-T12-C1-B-3'];

beforeEach(() => {
  resetExamStore();
  exam().reset(SETUP, DEFAULT_STRUCTURE, DEFAULT_RATIO);
});

function fields(s: ExamState) {
  const {
    revision: _r,
    epoch: _e,
    examSerial: _x,
    ...rest
  } = s as ExamState & Record<string, unknown>;
  return Object.fromEntries(Object.entries(rest).filter(([, v]) => typeof v !== 'function'));
}

describe('exam store', () => {
  it('starts new exams from the given setup with the structure and ratio as text', () => {
    expect(fields(exam())).toEqual({
      draftId: null,
      examSessionId: null,
      createdAt: null,
      setup: SETUP,
      structureInput: {
        p1: { questions: '12', points: '3' },
        p2: { questions: '4', points: '4' },
        p3: { questions: '6', points: '3' },
      },
      ratioInput: { biet: '40', hieu: '30', van_dung: '30' },
      selected: [],
      cells: {},
      step: 1,
      locked: false,
      dirty: false,
      questions: {},
    });
  });

  it.each<[string, () => void, Partial<ExamState>]>([
    [
      'patchSetup',
      () => exam().patchSetup({ duration: 45 }),
      { setup: { ...SETUP, duration: 45 } },
    ],
    ['setStructureField', () => exam().setStructureField('p1', 'points', '4,5'), {}],
    ['applyStructure', () => exam().applyStructure(STRUCTURE_PRESETS[1].structure), {}],
    ['setRatio', () => exam().setRatio('hieu', '35'), {}],
    [
      'setCells',
      () => exam().setCells({ x: emptyLessonCells() }),
      { cells: { x: emptyLessonCells() } },
    ],
    ['lock', () => exam().lock(), { locked: true, step: 3 }],
    [
      'setQuestion',
      () => exam().setQuestion('p1·a·biet·1', { variant: 0, edited: false, content: mcq() }),
      {},
    ],
  ])('%s marks the exam unsaved', (_name, act, expected) => {
    act();
    expect(exam()).toMatchObject({ ...expected, dirty: true });
  });

  it('changes of source empty the scope and the cells', () => {
    exam().setSelected([ORDER[0]], true, ORDER);
    exam().changeSource({ bookSeries: 'CD' });
    expect(exam()).toMatchObject({
      setup: { ...SETUP, bookSeries: 'CD' },
      selected: [],
      cells: {},
    });
  });

  it('keeps the scope in catalogue order and gives new lessons zero cells', () => {
    exam().setSelected([ORDER[2]], true, ORDER);
    exam().bump(ORDER[2], 'p1', 'biet', 1);
    exam().setSelected([ORDER[2], ORDER[0]], true, ORDER);
    expect(exam().selected).toEqual([ORDER[0], ORDER[2]]);
    expect(exam().cells[ORDER[2]].p1.biet).toBe(1);
    expect(exam().cells[ORDER[0]]).toEqual(emptyLessonCells());
    exam().setSelected([ORDER[2]], false, ORDER);
    expect(exam().selected).toEqual([ORDER[0]]);
    expect(Object.keys(exam().cells)).toEqual([ORDER[0]]);
  });

  it('bumps a count never below 0, and a bump that changes nothing leaves the state alone', () => {
    exam().bump('L', 'p2', 'hieu', -1);
    expect(exam().dirty).toBe(false);
    exam().bump('L', 'p2', 'hieu', 1);
    exam().bump('L', 'p2', 'hieu', 1);
    expect(exam().cells.L.p2.hieu).toBe(2);
    const before = exam().cells.L;
    exam().bump('L', 'p2', 'hieu', -1);
    expect(exam().cells.L).not.toBe(before);
    expect(before.p2.hieu).toBe(2);
  });

  it('refuses matrix changes while locked, but takes questions, steps and saves', () => {
    exam().setSelected([ORDER[0]], true, ORDER);
    exam().lock();
    const locked = fields(exam());
    exam().patchSetup({ examType: 'cuoi-ky-1' });
    exam().changeSource({ grade: 11 });
    exam().setStructureField('p1', 'questions', '40');
    exam().applyStructure(STRUCTURE_PRESETS[1].structure);
    exam().setRatio('biet', '0');
    exam().setSelected([ORDER[1]], true, ORDER);
    exam().bump(ORDER[0], 'p1', 'biet', 1);
    exam().setCells({});
    expect(fields(exam())).toEqual(locked);

    exam().goStep(2);
    exam().setExamSession('s-1');
    exam().setQuestions({ k: { variant: 0, edited: false, content: null } });
    expect(exam()).toMatchObject({ step: 2, examSessionId: 's-1', locked: true });
    exam().unlock();
    expect(exam()).toMatchObject({ locked: false, step: 1, dirty: true, questions: { k: {} } });
  });

  it('clears the unsaved flag only for the revision a save wrote', () => {
    exam().setRatio('biet', '45');
    const stamp = { revision: exam().revision, examSerial: exam().examSerial };
    exam().setRatio('biet', '50');
    exam().markSaved('d-1', '2026-03-01T00:00:00.000Z', stamp);
    expect(exam()).toMatchObject({ draftId: 'd-1', dirty: true });
    exam().markSaved('d-1', '2026-03-01T00:00:00.000Z', { ...stamp, revision: exam().revision });
    expect(exam().dirty).toBe(false);

    // A save that ends after another exam took the store's place leaves that exam alone.
    const old = { revision: exam().revision, examSerial: exam().examSerial };
    exam().reset(SETUP, DEFAULT_STRUCTURE, DEFAULT_RATIO);
    exam().setRatio('hieu', '20');
    exam().markSaved('d-1', '2026-03-01T00:00:00.000Z', old);
    expect(exam()).toMatchObject({ draftId: null, createdAt: null, dirty: true });
  });

  it('records the draft of a save that ends after the matrix was reopened', () => {
    exam().setSelected([ORDER[0]], true, ORDER);
    exam().lock();
    const stamp = { revision: exam().revision, examSerial: exam().examSerial };
    exam().unlock();
    exam().markSaved('d-1', '2026-03-01T00:00:00.000Z', stamp);
    expect(exam()).toMatchObject({
      draftId: 'd-1',
      createdAt: '2026-03-01T00:00:00.000Z',
      locked: false,
      dirty: true,
    });
  });

  it('is back in its initial state after sign-out', () => {
    exam().setSelected([ORDER[0]], true, ORDER);
    exam().lock();
    exam().markSaved('d', 't');
    const epoch = exam().epoch;
    resetUiStores();
    expect(fields(exam())).toMatchObject({
      draftId: null,
      setup: { examType: 'giua-ky-1', duration: 90, grade: null, bookSeries: '', subject: '' },
      selected: [],
      locked: false,
      step: 1,
      dirty: false,
    });
    expect(exam().epoch).toBeGreaterThan(epoch);
  });

  it('gives slots only while locked, over the scope lessons in catalogue order', () => {
    exam().setSelected([ORDER[1], ORDER[0]], true, ORDER);
    exam().bump(ORDER[1], 'p1', 'hieu', 1);
    exam().bump(ORDER[0], 'p1', 'biet', 1);
    expect(examScopeLessons(exam()).map((l) => l.id)).toEqual([ORDER[0], ORDER[1]]);
    expect(examSlots(exam())).toEqual([]);
    exam().lock();
    expect(examSlots(exam()).map((s) => s.key)).toEqual([
      'p1·KNTT-T12-C1-B-1·biet·1',
      'p1·KNTT-T12-C1-B-2·hieu·1',
    ]);
    expect(examSlots(exam())).toBe(examSlots(exam()));
  });
});
