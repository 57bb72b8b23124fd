// Generates the missing questions of a confirmed exam, at most three at a time, and runs the
// teacher's retries and regenerations. Everything it starts belongs to one activation: the
// stretch during which one exam sits locked on its question step. When that ends (leaving
// the step, unlocking, another exam loaded or reset, the page closing) every generation of
// it is cancelled and its late results are dropped.
import { outcomesFor } from '../core/education';
import { errorCodeOf } from '../core/errors';
import type { Ids } from '../core/ids';
import { failureText, type Logger } from '../core/logger';
import type { ExamQuestionGenerator } from '../api/generators';
import { examSlots, useExamStore, type ExamState, type ExamStore } from './exam-store';
import type { Question, QuestionSlot } from './question-records';
import { questionRequest } from './question-slots';

/** The time limit of one generation. */
export const QUESTION_TIMEOUT_MS = 110_000;
/** Automatic generations start only while fewer than this many are in flight. */
export const MAX_AUTO_GENERATIONS = 3;

type StoreApi = Pick<typeof useExamStore, 'getState' | 'subscribe'>;

export interface QuestionQueueDeps {
  generator: ExamQuestionGenerator;
  logger: Logger;
  ids: Ids;
  /** The exam store; the page's own by default. */
  store?: StoreApi;
}

export interface QuestionGenerationQueue {
  /** The keys of the slots being generated; a new set on every change. */
  loading(): ReadonlySet<string>;
  subscribe(listener: () => void): () => void;
  /** One generation of the slot with the variant, beyond the three automatic places. */
  run(slot: QuestionSlot, variant: number): void;
  /** The page closes: the activation ends and the queue stops following the store. */
  dispose(): void;
}

interface Activation {
  controller: AbortController;
  epoch: number;
  sessionId: string | null;
}

const isActive = (s: ExamState) => s.locked && s.step === 3;

export function createQuestionGenerationQueue(deps: QuestionQueueDeps): QuestionGenerationQueue {
  const { generator, logger, ids } = deps;
  const store = deps.store ?? useExamStore;
  const inFlight = new Set<string>();
  let loading: ReadonlySet<string> = new Set();
  const listeners = new Set<() => void>();
  let activation: Activation | null = null;
  let disposed = false;
  let scheduling = false;
  let scheduleAgain = false;

  const publish = () => {
    loading = new Set(inFlight);
    for (const listener of [...listeners]) listener();
  };

  function endActivation() {
    if (!activation) return;
    const ended = activation;
    activation = null;
    if (inFlight.size > 0) {
      logger.info('exam-generate-aborted', { reason: 'leave-step', pending: inFlight.size });
    }
    ended.controller.abort();
    if (inFlight.size > 0) {
      inFlight.clear();
      publish();
    }
  }

  /** Brings the activation in line with the exam: ends a stale one, starts a due one. */
  function follow(state: ExamStore) {
    const wanted = !disposed && isActive(state);
    if (
      activation &&
      (!wanted || activation.epoch !== state.epoch || activation.sessionId !== state.examSessionId)
    ) {
      endActivation();
    }
    if (wanted && !activation) {
      activation = {
        controller: new AbortController(),
        epoch: state.epoch,
        sessionId: state.examSessionId,
      };
    }
    schedule();
  }

  function schedule() {
    if (scheduling) {
      scheduleAgain = true;
      return;
    }
    scheduling = true;
    try {
      do {
        scheduleAgain = false;
        if (!activation) return;
        let free = MAX_AUTO_GENERATIONS - inFlight.size;
        if (free <= 0) return;
        const state = store.getState();
        for (const slot of examSlots(state)) {
          if (free <= 0) break;
          if (Object.hasOwn(state.questions, slot.key) || inFlight.has(slot.key)) continue;
          run(slot, 0);
          free -= 1;
        }
      } while (scheduleAgain);
    } finally {
      scheduling = false;
    }
  }

  function run(slot: QuestionSlot, variant: number) {
    if (!activation || activation.controller.signal.aborted || inFlight.has(slot.key)) return;
    const act: Activation = activation;
    const { key } = slot;
    const generationId = ids.next();
    const own = new AbortController();
    let settled = false;

    const onActivationEnd = () => own.abort();
    act.controller.signal.addEventListener('abort', onActivationEnd);
    // The limit settles the generation itself, whether or not the generator honours the cancel.
    const timer = setTimeout(() => {
      own.abort();
      finish({ timedOut: true });
    }, QUESTION_TIMEOUT_MS);

    inFlight.add(key);
    publish();

    const state = store.getState();
    const request = {
      ...questionRequest(slot, outcomesFor(state.setup), state.setup),
      examSessionId: act.sessionId ? `exam-${act.sessionId}` : undefined,
      requestId: generationId,
    };

    function finish(outcome: { question: Question } | { failure: unknown } | { timedOut: true }) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      act.controller.signal.removeEventListener('abort', onActivationEnd);
      // An ended activation belongs to an exam that is no longer on its question step.
      if (act.controller.signal.aborted) return;

      const exam = store.getState();
      if ('question' in outcome) {
        exam.setQuestion(key, { variant, edited: false, content: outcome.question });
      } else {
        // A cancel that is neither the activation's end nor the time limit is a failure too:
        // left unrecorded, the slot would be started again at once, over and over.
        const timedOut = 'timedOut' in outcome;
        const code = timedOut ? 'GENERATION_FAILED' : errorCodeOf(outcome.failure);
        logger.error('exam-question-failed', {
          code,
          generationId,
          part: slot.part,
          number: slot.number,
          cause: timedOut ? 'timeout' : failureText(outcome.failure),
        });
        const card = Object.hasOwn(exam.questions, key) ? exam.questions[key] : undefined;
        exam.setQuestion(key, {
          variant,
          edited: card?.edited ?? false,
          content: card?.content ?? null,
          failed: true,
          errorCode: code,
        });
      }
      inFlight.delete(key);
      publish();
      schedule();
    }

    let pending: Promise<Question>;
    try {
      pending = Promise.resolve(generator.generate(request, variant, own.signal));
    } catch (thrown) {
      pending = Promise.reject(thrown);
    }
    pending.then(
      (question) => finish({ question }),
      (failure: unknown) => finish({ failure }),
    );
  }

  const unsubscribe = store.subscribe((state) => follow(state));
  follow(store.getState());

  return {
    loading: () => loading,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    run,
    dispose() {
      if (disposed) return;
      disposed = true;
      unsubscribe();
      endActivation();
    },
  };
}
