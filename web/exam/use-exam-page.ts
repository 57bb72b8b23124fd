// The exam page's wiring: route → draft, the `exam` unsaved flag and saver, Ctrl+S, and the
// question queue while the page is shown.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useNavigate } from 'react-router';
import type { Clock } from '../core/clock';
import type { Ids } from '../core/ids';
import type { Logger } from '../core/logger';
import { registerSaver, setDirty } from '../core/unsaved/dirty-sources';
import type { ExamQuestionGenerator } from '../api/generators';
import type { ExamDraftRepository } from './exam-drafts';
import {
  createExamPageController,
  type ConfirmOutcome,
  type ExamPageState,
  type ExamProfile,
} from './exam-page-controller';
import { useExamStore } from './exam-store';
import type { QuestionSlot } from './question-records';
import { createQuestionGenerationQueue, type QuestionGenerationQueue } from './question-queue';

export interface ExamPageHookDeps {
  drafts: ExamDraftRepository;
  clock: Clock;
  ids: Ids;
  logger: Logger;
  generator: ExamQuestionGenerator;
}

export interface ExamPageHandle extends ExamPageState {
  /** The "Lưu nháp" button. */
  save(): Promise<boolean>;
  confirmMatrix(agreed?: boolean): Promise<ConfirmOutcome>;
  /** Slot keys being generated. */
  loading: ReadonlySet<string>;
  /** "Thử lại" (the card's variant) and "Sinh lại" (the card's variant + 1). */
  run(slot: QuestionSlot, variant: number): void;
}

const NO_KEYS: ReadonlySet<string> = new Set();
const noSubscription = () => () => {};

export function useQuestionGenerationQueue(deps: {
  generator: ExamQuestionGenerator;
  logger: Logger;
  ids: Ids;
}): { loading: ReadonlySet<string>; run(slot: QuestionSlot, variant: number): void } {
  const { generator, logger, ids } = deps;
  const [queue, setQueue] = useState<QuestionGenerationQueue | null>(null);
  useEffect(() => {
    const q = createQuestionGenerationQueue({ generator, logger, ids });
    setQueue(q);
    return () => q.dispose();
  }, [generator, logger, ids]);
  const loading = useSyncExternalStore(queue ? queue.subscribe : noSubscription, () =>
    queue ? queue.loading() : NO_KEYS,
  );
  const run = useCallback(
    (slot: QuestionSlot, variant: number) => queue?.run(slot, variant),
    [queue],
  );
  return { loading, run };
}

let following = false;

/**
 * The flag follows the exam in memory from the page's first display on, and keeps doing so
 * after the page closes: question editors left open commit their text into the exam just
 * after the page has gone, and that text is unsaved work.
 */
function followUnsavedFlag(): void {
  if (following) return;
  following = true;
  useExamStore.subscribe((s, before) => {
    if (s.dirty !== before.dirty) setDirty('exam', s.dirty);
  });
}

/**
 * Everything the exam screens need besides the store itself. A route to a missing draft
 * goes to the history page with the notice "Không tìm thấy đề kiểm tra.".
 */
export function useExamPage(props: {
  deps: ExamPageHookDeps;
  profile: ExamProfile;
  draftId?: string;
}): ExamPageHandle {
  const { deps, profile, draftId } = props;
  const navigate = useNavigate();
  const [controller] = useState(() => createExamPageController(deps));
  const page = useSyncExternalStore(controller.page.subscribe, controller.page.getState);
  // A later change of the profile does not restart the exam; only the route does.
  const profileRef = useRef(profile);
  profileRef.current = profile;

  useEffect(() => {
    controller.open();
    return () => controller.close();
  }, [controller]);

  useEffect(() => {
    void controller.showRoute(draftId, profileRef.current).then((outcome) => {
      if (outcome.kind === 'not-found') {
        void navigate('/', { replace: true, state: { notice: outcome.notice } });
      }
    });
  }, [controller, draftId, navigate]);

  useEffect(() => registerSaver('exam', controller.examSaver), [controller]);

  useEffect(() => {
    setDirty('exam', useExamStore.getState().dirty);
    followUnsavedFlag();
  }, []);

  useEffect(() => {
    window.addEventListener('keydown', controller.onKeyDown);
    return () => window.removeEventListener('keydown', controller.onKeyDown);
  }, [controller]);

  const { loading, run } = useQuestionGenerationQueue(deps);

  return {
    ...page,
    save: controller.examSaver,
    confirmMatrix: controller.confirmMatrix,
    loading,
    run,
  };
}
