// A controllable question generator, a log capture and ready-made exams, for the exam tests.
import { abortError } from '../../core/abort';
import { createLogger, type Logger } from '../../core/logger';
import type { ExamQuestionGenerator } from '../../api/generators';
import { useExamStore } from '../exam-store';
import { emptyLessonCells, lessonsForSetup, type LessonCells } from '../matrix';
import type { ExamQuestionRequest, Question } from '../question-records';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE, type ExamSetup } from '../structure';
import { questionFor } from './questions';

export interface GeneratorCall {
  request: ExamQuestionRequest;
  variant: number;
  signal: AbortSignal | undefined;
  /** Answers with the given question, or one of the slot's kind. */
  answer(question?: Question): void;
  fail(failure: unknown): void;
}

/** Every call waits until the test answers it; a cancel fails it unless `deaf` is set. */
export function fakeGenerator(options: { deaf?: boolean } = {}) {
  const calls: GeneratorCall[] = [];
  const generator: ExamQuestionGenerator = {
    generate(request, variant, signal) {
      return new Promise<Question>((resolve, reject) => {
        calls.push({
          request,
          variant,
          signal,
          answer: (q) => resolve(q ?? questionFor(request.slot.part)),
          fail: reject,
        });
        if (!options.deaf) signal?.addEventListener('abort', () => reject(abortError()));
      });
    },
  };
  const open = () => calls.filter((c) => !c.signal?.aborted);
  return { generator, calls, open };
}

export interface LogLine {
  level: string;
  msg: string;
  [field: string]: unknown;
}

export function captureLog(): { logger: Logger; lines: LogLine[] } {
  const lines: LogLine[] = [];
  const logger = createLogger({
    requestId: 'run',
    sink: (l) => lines.push(JSON.parse(l) as LogLine),
    now: () => new Date('2026-03-01T02:00:00Z'),
  });
  return { logger, lines };
}

export const TOAN_12_KNTT: ExamSetup = {
  examType: 'giua-ky-1',
  duration: 90,
  grade: 12,
  bookSeries: 'KNTT',
  subject: 'Toan',
};

/** Every lesson id of the setup, in catalogue order. */
export const lessonIds = (setup: ExamSetup = TOAN_12_KNTT) =>
  lessonsForSetup(setup).map((l) => l.id);

/** Cells with `count` part I questions at Biết on each given lesson. */
export function partOneCells(ids: readonly string[], count: number): LessonCells {
  const cells: LessonCells = {};
  for (const id of ids) {
    cells[id] = emptyLessonCells();
    cells[id].p1.biet = count;
  }
  return cells;
}

/** A new exam whose scope holds the given lessons with the given cells, not yet confirmed. */
export function examWithCells(cells: LessonCells, setup: ExamSetup = TOAN_12_KNTT): void {
  const store = useExamStore.getState();
  store.reset(setup, DEFAULT_STRUCTURE, DEFAULT_RATIO);
  const order = lessonIds(setup);
  store.setSelected(Object.keys(cells), true, order);
  useExamStore.getState().setCells(cells);
}

/** A confirmed exam on its question step. */
export function lockedExam(cells: LessonCells, sessionId = 'sess-1'): void {
  examWithCells(cells);
  useExamStore.getState().setExamSession(sessionId);
  useExamStore.getState().lock();
}

/** A storage that keeps values as JSON text; `hold` makes the next writes wait for `release`. */
export function memoryStorage() {
  const data = new Map<string, string>();
  const held: Array<() => void> = [];
  let holding = false;
  let failing: Error | null = null;
  const storage = {
    async get(key: string): Promise<unknown> {
      const text = data.get(key);
      return text === undefined ? undefined : JSON.parse(text);
    },
    async set(key: string, value: unknown): Promise<void> {
      if (holding) await new Promise<void>((resolve) => held.push(resolve));
      if (failing) throw failing;
      data.set(key, JSON.stringify(value));
    },
    async flush(): Promise<void> {},
  };
  return {
    storage,
    data,
    hold: () => void (holding = true),
    /** Lets the first held write go on. */
    release: () => held.shift()?.(),
    /** Stops holding and lets every held write go on. */
    releaseAll: () => {
      holding = false;
      for (const go of held.splice(0)) go();
    },
    held: () => held.length,
    fail: (e: Error | null) => void (failing = e),
  };
}

/** An exam draft as stored: a grade-12 Toán exam over the first lesson, on the đặc tả step. */
export function storedExamDraft(over: Record<string, unknown> = {}): Record<string, unknown> {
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
