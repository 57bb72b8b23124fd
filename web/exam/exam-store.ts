// The one exam being written: setup, structure, ratio, scope, matrix cells, step, lock and
// question cards, with the unsaved flag. Outlives the exam page; reset on sign-out.
import { create } from 'zustand';
import { outcomesFor } from '../core/education';
import { registerPageStoreReset } from '../core/app/ui-stores';
import type { CognitiveLevel, ExamPart } from './levels';
import { emptyLessonCells, lessonsForSetup, type LessonCells, type MatrixLesson } from './matrix';
import type { QuestionCard, QuestionSlot } from './question-records';
import { buildSlots } from './question-slots';
import type { QuestionCards } from './question-storage';
import {
  ratioToInput,
  structureToInput,
  type ExamSetup,
  type ExamStructure,
  type LevelCounts,
  type RatioInput,
  type StructureInput,
} from './structure';

export type ExamStep = 1 | 2 | 3;

export interface ExamState {
  draftId: string | null;
  /** A random UUID; null until the matrix is first confirmed. */
  examSessionId: string | null;
  createdAt: string | null;
  setup: ExamSetup;
  structureInput: StructureInput;
  ratioInput: RatioInput;
  /** The scope, always in catalogue order. */
  selected: string[];
  cells: LessonCells;
  step: ExamStep;
  locked: boolean;
  dirty: boolean;
  questions: QuestionCards;
  /**
   * Goes up with every change, so a save can tell whether the exam changed while it was
   * being written (the change then stays unsaved). Never goes back, even across exams.
   */
  revision: number;
  /**
   * Goes up whenever another exam takes the store's place or the matrix is reopened
   * (reset, load, unlock): generations started before belong to an exam that is gone.
   */
  epoch: number;
  /**
   * Goes up only when another exam takes the store's place (reset, load, sign-out): a save
   * still belongs to the exam after its matrix was reopened.
   */
  examSerial: number;
}

/** What a save records, to mark the store saved only if nothing changed meanwhile. */
export interface SaveStamp {
  revision: number;
  examSerial: number;
}

export type ExamFields = Omit<ExamState, 'dirty' | 'revision' | 'epoch' | 'examSerial'>;

export interface ExamActions {
  reset(setup: ExamSetup, structure: ExamStructure, ratio: LevelCounts): void;
  patchSetup(patch: Partial<Pick<ExamSetup, 'examType' | 'duration'>>): void;
  /** A new grade or book series: the scope and the cells start over. */
  changeSource(patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>>): void;
  setStructureField(part: ExamPart, field: 'questions' | 'points', text: string): void;
  applyStructure(structure: ExamStructure): void;
  setRatio(level: CognitiveLevel, text: string): void;
  /** `order`: every lesson id of the current setup, in catalogue order. */
  setSelected(ids: readonly string[], on: boolean, order: readonly string[]): void;
  bump(lessonId: string, part: ExamPart, level: CognitiveLevel, step: 1 | -1): void;
  setCells(cells: LessonCells): void;
  goStep(step: ExamStep): void;
  setExamSession(id: string): void;
  lock(): void;
  unlock(): void;
  setQuestion(key: string, card: QuestionCard): void;
  setQuestions(cards: QuestionCards): void;
  /**
   * Records the saved draft. With a stamp, the unsaved flag clears only when nothing has
   * changed since the stamp was taken, and nothing happens when the exam itself is gone.
   */
  markSaved(draftId: string, createdAt: string, stamp?: SaveStamp): void;
  load(fields: Partial<ExamFields>): void;
}

export type ExamStore = ExamState & ExamActions;

export function initialExamSetup(): ExamSetup {
  return { examType: 'giua-ky-1', duration: 90, grade: null, bookSeries: '', subject: '' };
}

function initialFields(): Omit<ExamState, 'revision' | 'epoch' | 'examSerial'> {
  return {
    draftId: null,
    examSessionId: null,
    createdAt: null,
    setup: initialExamSetup(),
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
  };
}

export const useExamStore = create<ExamStore>()((set, get) => {
  /** A change of the matrix side: refused while the matrix is confirmed. */
  const edit = (change: (s: ExamState) => Partial<ExamState> | null) => {
    const s = get();
    if (s.locked) return;
    const next = change(s);
    if (next === null) return;
    set({ ...next, dirty: true, revision: s.revision + 1 });
  };
  /** A change allowed while locked that still makes the exam unsaved. */
  const touch = (next: Partial<ExamState>) =>
    set((s) => ({ ...next, dirty: true, revision: s.revision + 1 }));

  return {
    ...initialFields(),
    revision: 0,
    epoch: 0,
    examSerial: 0,

    reset: (setup, structure, ratio) =>
      set((s) => ({
        ...initialFields(),
        setup: { ...setup },
        structureInput: structureToInput(structure),
        ratioInput: ratioToInput(ratio),
        revision: s.revision + 1,
        epoch: s.epoch + 1,
        examSerial: s.examSerial + 1,
      })),
    patchSetup: (patch) => edit((s) => ({ setup: { ...s.setup, ...patch } })),
    changeSource: (patch) =>
      edit((s) => ({ setup: { ...s.setup, ...patch }, selected: [], cells: {} })),
    setStructureField: (part, field, text) =>
      edit((s) => ({
        structureInput: {
          ...s.structureInput,
          [part]: { ...s.structureInput[part], [field]: text },
        },
      })),
    applyStructure: (structure) => edit(() => ({ structureInput: structureToInput(structure) })),
    setRatio: (level, text) => edit((s) => ({ ratioInput: { ...s.ratioInput, [level]: text } })),
    setSelected: (ids, on, order) =>
      edit((s) => {
        const scope = new Set(s.selected);
        const cells = { ...s.cells };
        for (const id of ids) {
          if (on) {
            scope.add(id);
            if (!Object.hasOwn(cells, id)) cells[id] = emptyLessonCells();
          } else {
            scope.delete(id);
            delete cells[id];
          }
        }
        return { selected: order.filter((id) => scope.has(id)), cells };
      }),
    bump: (lessonId, part, level, step) =>
      edit((s) => {
        const record = Object.hasOwn(s.cells, lessonId) ? s.cells[lessonId] : undefined;
        const old = record?.[part][level] ?? 0;
        const count = Math.max(0, old + step);
        if (count === old) return null;
        const base = record ?? emptyLessonCells();
        return {
          cells: {
            ...s.cells,
            [lessonId]: { ...base, [part]: { ...base[part], [level]: count } },
          },
        };
      }),
    setCells: (cells) => edit(() => ({ cells })),
    goStep: (step) => set({ step }),
    setExamSession: (examSessionId) => set({ examSessionId }),
    lock: () => touch({ locked: true, step: 3 }),
    unlock: () =>
      set((s) => ({
        locked: false,
        step: 1,
        dirty: true,
        revision: s.revision + 1,
        epoch: s.epoch + 1,
      })),
    setQuestion: (key, card) => touch({ questions: { ...get().questions, [key]: card } }),
    setQuestions: (questions) => touch({ questions }),
    markSaved: (draftId, createdAt, stamp) => {
      const s = get();
      if (stamp === undefined || stamp.revision === s.revision) {
        set({ draftId, createdAt, dirty: false });
      } else if (stamp.examSerial === s.examSerial) {
        // Saved, but a change came in while the save was written (an unlock too): that
        // change is unsaved, and the next save must still write this draft.
        set({ draftId, createdAt });
      }
    },
    load: (fields) =>
      set((s) => ({
        ...fields,
        dirty: false,
        revision: s.revision + 1,
        epoch: s.epoch + 1,
        examSerial: s.examSerial + 1,
      })),
  };
});

/** Back to the initial state: sign-out or another user. */
export function resetExamStore(): void {
  useExamStore.setState((s) => ({
    ...initialFields(),
    revision: s.revision + 1,
    epoch: s.epoch + 1,
    examSerial: s.examSerial + 1,
  }));
}

registerPageStoreReset('exam', resetExamStore);

function memoLast<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  let lastArgs: A | null = null;
  let last: R;
  return (...args: A) => {
    if (lastArgs && args.length === lastArgs.length && args.every((a, i) => a === lastArgs![i])) {
      return last;
    }
    lastArgs = args;
    last = fn(...args);
    return last;
  };
}

const setupLessons = memoLast((setup: ExamSetup) => lessonsForSetup(setup));

const lessonsInScope = memoLast((lessons: MatrixLesson[], selected: string[]) => {
  const scope = new Set(selected);
  return lessons.filter((l) => scope.has(l.id));
});

const slotsOf = memoLast((lessons: MatrixLesson[], cells: LessonCells, setup: ExamSetup) =>
  buildSlots(lessons, cells, outcomesFor(setup)),
);

const NO_SLOTS: QuestionSlot[] = [];

/** The lessons of the exam's setup, in catalogue order (the same list while the setup stays). */
export function examLessons(state: Pick<ExamState, 'setup'>): MatrixLesson[] {
  return setupLessons(state.setup);
}

/** The lessons in the exam's scope, in catalogue order. */
export function examScopeLessons(state: Pick<ExamState, 'setup' | 'selected'>): MatrixLesson[] {
  return lessonsInScope(setupLessons(state.setup), state.selected);
}

/** The question slots of a confirmed matrix; none while the matrix is open. */
export function examSlots(
  state: Pick<ExamState, 'setup' | 'selected' | 'cells' | 'locked'>,
): QuestionSlot[] {
  if (!state.locked) return NO_SLOTS;
  return slotsOf(examScopeLessons(state), state.cells, state.setup);
}
