import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { abortError } from '../core/abort';
import { AppError } from '../core/errors';
import { countingIds } from '../api/testing/fixtures';
import { examSlots, resetExamStore, useExamStore } from './exam-store';
import {
  createQuestionGenerationQueue,
  QUESTION_TIMEOUT_MS,
  type QuestionGenerationQueue,
} from './question-queue';
import {
  captureLog,
  fakeGenerator,
  lessonIds,
  lockedExam,
  partOneCells,
} from './testing/exam-fixtures';
import { mcq } from './testing/questions';

const exam = () => useExamStore.getState();
const IDS = lessonIds();
const settle = () => vi.advanceTimersByTimeAsync(0);

let gen: ReturnType<typeof fakeGenerator>;
let log: ReturnType<typeof captureLog>;
let queue: QuestionGenerationQueue;

function startQueue(options: { deaf?: boolean } = {}) {
  gen = fakeGenerator(options);
  queue = createQuestionGenerationQueue({
    generator: gen.generator,
    logger: log.logger,
    ids: countingIds('gen'),
  });
}

const keysOf = (calls: { request: { slot: { key: string } } }[]) =>
  calls.map((c) => c.request.slot.key);
const cardKeys = () => Object.keys(exam().questions);

beforeEach(() => {
  vi.useFakeTimers();
  resetExamStore();
  log = captureLog();
});
afterEach(() => {
  queue?.dispose();
  vi.useRealTimers();
});

describe('automatic generation', () => {
  it('keeps three in flight in slot order until every slot has a card', async () => {
    lockedExam(partOneCells(IDS.slice(0, 5), 2)); // ten slots
    startQueue();
    const slots = examSlots(exam());
    expect(slots).toHaveLength(10);
    expect(keysOf(gen.calls)).toEqual(slots.slice(0, 3).map((s) => s.key));
    expect(queue.loading()).toEqual(new Set(slots.slice(0, 3).map((s) => s.key)));

    const first = gen.calls[0];
    expect(first.variant).toBe(0);
    expect(first.request).toMatchObject({
      examSessionId: 'exam-sess-1',
      requestId: 'gen-1',
      subject: 'Toan',
      grade: 12,
      slot: slots[0],
    });

    gen.calls[1].answer();
    await settle();
    expect(keysOf(gen.calls)).toEqual(slots.slice(0, 4).map((s) => s.key));
    expect(cardKeys()).toEqual([slots[1].key]);
    expect(exam().questions[slots[1].key]).toMatchObject({ variant: 0, edited: false });
    expect(exam().dirty).toBe(true);

    for (
      let i = 0;
      i < 20 && gen.open().some((c) => !cardKeys().includes(c.request.slot.key));
      i++
    ) {
      for (const c of gen.calls) c.answer();
      await settle();
    }
    expect(gen.calls).toHaveLength(10);
    expect(new Set(cardKeys())).toEqual(new Set(slots.map((s) => s.key)));
    expect(queue.loading().size).toBe(0);
  });

  it('lets the teacher run beyond three, and waits for fewer than three before starting more', async () => {
    lockedExam(partOneCells(IDS.slice(0, 3), 2)); // six slots
    const slots = examSlots(exam());
    exam().setQuestion(slots[0].key, {
      variant: 2,
      edited: false,
      content: null,
      failed: true,
      errorCode: 'LLM_UNAVAILABLE',
    });
    startQueue();
    expect(keysOf(gen.calls)).toEqual(slots.slice(1, 4).map((s) => s.key));

    queue.run(slots[0], 2); // "Thử lại" with the card's variant
    expect(gen.calls).toHaveLength(4);
    expect(gen.calls[3].variant).toBe(2);
    expect(queue.loading().size).toBe(4);
    queue.run(slots[0], 2); // already in flight: nothing
    expect(gen.calls).toHaveLength(4);

    gen.calls[1].answer();
    await settle();
    expect(gen.calls).toHaveLength(4); // still three in flight
    gen.calls[2].answer();
    await settle();
    expect(keysOf(gen.calls.slice(4))).toEqual([slots[4].key]);
  });

  it('does not retry a failure automatically; a retry runs the same variant', async () => {
    lockedExam(partOneCells(IDS.slice(0, 2), 1)); // two slots
    const [a, b] = examSlots(exam());
    startQueue();
    gen.calls[0].fail(new AppError('LLM_TIMEOUT', 'quá lâu'));
    await settle();
    expect(exam().questions[a.key]).toEqual({
      variant: 0,
      edited: false,
      content: null,
      failed: true,
      errorCode: 'LLM_TIMEOUT',
    });
    expect(log.lines).toContainEqual(
      expect.objectContaining({
        level: 'error',
        msg: 'exam-question-failed',
        code: 'LLM_TIMEOUT',
        generationId: 'gen-1',
        part: 'p1',
        number: 1,
        cause: 'AppError: quá lâu',
      }),
    );
    gen.calls[1].answer();
    await settle();
    expect(gen.calls).toHaveLength(2);

    queue.run(a, exam().questions[a.key].variant);
    expect(gen.calls[2].variant).toBe(0);
    gen.calls[2].answer();
    await settle();
    expect(exam().questions[a.key]).toEqual({ variant: 0, edited: false, content: mcq() });
    expect(exam().questions[b.key].content).not.toBeNull();
  });

  it('keeps the earlier question when a regeneration fails', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1));
    const [a] = examSlots(exam());
    const old = mcq({ answer: 3 });
    exam().setQuestion(a.key, { variant: 1, edited: true, content: old });
    startQueue();
    expect(gen.calls).toHaveLength(0);
    queue.run(a, 2); // "Sinh lại"
    gen.calls[0].fail(new Error('hỏng'));
    await settle();
    expect(exam().questions[a.key]).toEqual({
      variant: 2,
      edited: true,
      content: old,
      failed: true,
      errorCode: 'GENERATION_FAILED',
    });
  });

  it('ends a generation at 110000 ms as GENERATION_FAILED and ignores its late question', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1));
    const [a] = examSlots(exam());
    startQueue({ deaf: true }); // the generator ignores the cancel
    await vi.advanceTimersByTimeAsync(QUESTION_TIMEOUT_MS - 1);
    expect(cardKeys()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(gen.calls[0].signal?.aborted).toBe(true);
    expect(exam().questions[a.key]).toMatchObject({ failed: true, errorCode: 'GENERATION_FAILED' });
    expect(log.lines).toContainEqual(
      expect.objectContaining({
        msg: 'exam-question-failed',
        code: 'GENERATION_FAILED',
        cause: 'timeout',
      }),
    );
    expect(queue.loading().size).toBe(0);
    gen.calls[0].answer();
    await settle();
    expect(exam().questions[a.key].content).toBeNull();
    expect(gen.calls).toHaveLength(1);
  });

  it('records a cancel that is not its own as a failure instead of starting it again', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1));
    const [a] = examSlots(exam());
    startQueue();
    gen.calls[0].fail(abortError());
    await settle();
    expect(exam().questions[a.key]).toMatchObject({ failed: true, errorCode: 'GENERATION_FAILED' });
    expect(gen.calls).toHaveLength(1);
  });
});

describe('leaving the question step', () => {
  it('logs the pending count, drops late results and starts them again on return', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 2)); // two slots
    const slots = examSlots(exam());
    startQueue({ deaf: true });
    expect(gen.calls).toHaveLength(2);

    exam().goStep(1); // "Xem ma trận"
    expect(log.lines.filter((l) => l.msg === 'exam-generate-aborted')).toEqual([
      expect.objectContaining({ level: 'info', reason: 'leave-step', pending: 2 }),
    ]);
    expect(queue.loading().size).toBe(0);
    expect(gen.calls.every((c) => c.signal?.aborted)).toBe(true);
    gen.calls[0].answer();
    gen.calls[1].fail(new AppError('NETWORK_ERROR', 'mạng'));
    await settle();
    expect(cardKeys()).toEqual([]);

    exam().goStep(3);
    expect(keysOf(gen.calls.slice(2))).toEqual(slots.map((s) => s.key));
    expect(gen.calls.slice(2).map((c) => c.variant)).toEqual([0, 0]);
  });

  it('logs nothing when nothing is in flight, and stops for good when the page closes', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1));
    startQueue();
    gen.calls[0].answer();
    await settle();
    exam().unlock();
    expect(log.lines.filter((l) => l.msg === 'exam-generate-aborted')).toEqual([]);

    exam().lock();
    exam().setQuestions({});
    expect(gen.calls).toHaveLength(2);
    queue.dispose();
    expect(log.lines.filter((l) => l.msg === 'exam-generate-aborted')).toHaveLength(1);
    exam().goStep(1);
    exam().goStep(3);
    expect(gen.calls).toHaveLength(2);
  });

  it('never lets a result of one exam land in another opened meanwhile', async () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1), 'first');
    const [a] = examSlots(exam());
    startQueue({ deaf: true });
    const late = gen.calls[0];

    // Another locked exam with the same slot key and even the same session, opened on step 3:
    // neither the step nor the lock ever changes.
    const { cells, setup, selected } = exam();
    exam().load({
      draftId: 'other',
      setup,
      selected,
      cells,
      step: 3,
      locked: true,
      questions: {},
      examSessionId: 'first',
    });
    expect(log.lines.filter((l) => l.msg === 'exam-generate-aborted')).toHaveLength(1);
    expect(late.signal?.aborted).toBe(true);
    expect(gen.calls).toHaveLength(2);

    late.answer(mcq({ answer: 1 }));
    await settle();
    expect(cardKeys()).toEqual([]);
    gen.calls[1].answer(mcq({ answer: 2 }));
    await settle();
    expect(exam().questions[a.key].content).toEqual(mcq({ answer: 2 }));
  });

  it('renews the activation when the session changes', () => {
    lockedExam(partOneCells(IDS.slice(0, 1), 1), 'first');
    startQueue({ deaf: true });
    exam().setExamSession('again');
    expect(gen.calls.map((c) => [c.request.examSessionId, c.signal?.aborted])).toEqual([
      ['exam-first', true],
      ['exam-again', false],
    ]);
  });
});
