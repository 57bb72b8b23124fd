// What the exam page does with the store besides showing it: opening the routed draft or
// starting a new exam, saving (button, Ctrl+S, saver registry), and confirming the matrix.
// One controller per visit of the page.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Clock } from '../core/clock';
import { outcomesFor } from '../core/education';
import { AppError, messageFor } from '../core/errors';
import type { Ids } from '../core/ids';
import type { Logger } from '../core/logger';
import { hasChangedEdits } from '../core/unsaved/open-edits';
import {
  openedDraftFields,
  saveExamDraft,
  type ExamDraft,
  type ExamDraftRepository,
} from './exam-drafts';
import { examScopeLessons, initialExamSetup, useExamStore } from './exam-store';
import { lessonsForSetup } from './matrix';
import { buildSlots } from './question-slots';
import { reconcileQuestions } from './question-storage';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE, type ExamSetup } from './structure';

export const EXAM_DOC_WORD = 'đề kiểm tra';
export const LESSONS_DROPPED_NOTICE = 'Một số bài không còn trong dữ liệu đã bị bỏ.';

export interface ExamPageControllerDeps {
  drafts: ExamDraftRepository;
  clock: Clock;
  ids: Ids;
  logger: Logger;
}

/** The profile fields a new exam starts from; any teacher profile record has them. */
export interface ExamProfile {
  subject: string;
  bookSeries?: unknown;
  grades?: unknown;
}

export interface ExamPageState {
  /** A routed draft is being read: the page shows only "Đang mở đề kiểm tra…". */
  opening: boolean;
  /** A save is running or waiting for the one before it. */
  saving: boolean;
  /** The last save's failure; its text is `messageFor(error, EXAM_DOC_WORD)`. */
  saveError: AppError | null;
  /** The exam was saved during this visit of the page ("Đã lưu nháp."). */
  savedThisVisit: boolean;
  /** A confirmation is running. */
  confirming: boolean;
  /** The notice of the opening, when cells had to be dropped. */
  notice: string | null;
}

export type RouteOutcome =
  | { kind: 'shown' }
  | { kind: 'not-found'; notice: string }
  /** A newer route, or the page closing, overtook this one. */
  | { kind: 'stale' };

export type ConfirmOutcome =
  | { kind: 'confirmed' }
  /** The save failed; the exam is back on step 2, unlocked, with its cards. */
  | { kind: 'failed' }
  /** Confirming would drop this many cards with questions; ask, then call with agreement. */
  | { kind: 'ask'; dropping: number }
  /** A confirmation is already running. */
  | { kind: 'ignored' };

export interface ExamPageController {
  page: StoreApi<ExamPageState>;
  /** Shows the route's draft, or a new exam when there is none. */
  showRoute(draftId: string | undefined, profile: ExamProfile): Promise<RouteOutcome>;
  /** The page's save; calls run one after another. True when saved. */
  examSaver(): Promise<boolean>;
  /** Ctrl+S anywhere in the window. */
  onKeyDown(event: KeyboardEvent): void;
  confirmMatrix(agreed?: boolean): Promise<ConfirmOutcome>;
  /** The page is shown (again); replies for an earlier visit stay ignored. */
  open(): void;
  /** The page closes: late replies are ignored. */
  close(): void;
}

/** A new exam's setup: the profile's subject and series, its first grade with lessons. */
export function defaultExamSetup(profile: ExamProfile): ExamSetup {
  const bookSeries = typeof profile.bookSeries === 'string' ? profile.bookSeries : '';
  const grades = Array.isArray(profile.grades)
    ? profile.grades.filter((g): g is number => typeof g === 'number')
    : [];
  const base = { ...initialExamSetup(), subject: profile.subject, bookSeries };
  const withLessons = grades.find((grade) => lessonsForSetup({ ...base, grade }).length > 0);
  return { ...base, grade: withLessons ?? grades[0] ?? null };
}

const NOT_SHOWN = Symbol('not shown');

export function createExamPageController(deps: ExamPageControllerDeps): ExamPageController {
  const { drafts, ids, logger } = deps;
  const page = createStore<ExamPageState>(() => ({
    opening: false,
    saving: false,
    saveError: null,
    savedThisVisit: false,
    confirming: false,
    notice: null,
  }));
  let previousRoute: string | undefined | typeof NOT_SHOWN = NOT_SHOWN;
  let shownDraftId: string | null = useExamStore.getState().draftId;
  let routeTurn = 0;
  let visit = 0;
  let closed = false;
  let saveChain: Promise<unknown> = Promise.resolve();
  let pendingSaves = 0;
  let confirming = false;

  async function saveOnce(): Promise<boolean> {
    if (useExamStore.getState().selected.length === 0) return false;
    page.setState({ saveError: null });
    const result = await saveExamDraft(deps);
    if (result === undefined) return false;
    if (!result.ok) {
      page.setState({ saveError: result.error });
      return false;
    }
    // A save that ends after another exam was opened must not claim that exam.
    if (useExamStore.getState().draftId === result.value) shownDraftId = result.value;
    page.setState({ savedThisVisit: true });
    return true;
  }

  function examSaver(): Promise<boolean> {
    pendingSaves += 1;
    const run = saveChain.then(saveOnce).finally(() => {
      pendingSaves -= 1;
      if (pendingSaves === 0) page.setState({ saving: false });
    });
    // One chain: the next save starts only after this one has written its state.
    saveChain = run.catch(() => undefined);
    // After the save is queued: the page redraws for "saving" once the draft is on its way
    // to the disk, not before.
    page.setState({ saving: true });
    return run.catch(() => false);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (!event.ctrlKey || event.altKey || event.shiftKey) return;
    if (typeof event.key !== 'string' || event.key.toLowerCase() !== 's') return;
    event.preventDefault();
    if (useExamStore.getState().selected.length === 0 || pendingSaves > 0) return;
    void examSaver();
  }

  async function confirmMatrix(agreed = false): Promise<ConfirmOutcome> {
    if (confirming) return { kind: 'ignored' };
    const exam = useExamStore.getState();
    const slots = buildSlots(examScopeLessons(exam), exam.cells, outcomesFor(exam.setup));
    const { kept, removed } = reconcileQuestions(slots, exam.questions);
    const dropping = removed.filter((key) => exam.questions[key].content !== null).length;
    if (dropping > 0 && !agreed) return { kind: 'ask', dropping };

    confirming = true;
    page.setState({ confirming: true });
    try {
      const remembered = exam.questions;
      if (removed.length > 0) exam.setQuestions(kept);
      if (!exam.examSessionId) exam.setExamSession(ids.next());
      exam.lock();
      const lockedEpoch = useExamStore.getState().epoch;
      if (await examSaver()) return { kind: 'confirmed' };
      const now = useExamStore.getState();
      // Another exam (or a reopened matrix) took over meanwhile: nothing here to roll back.
      if (now.epoch !== lockedEpoch) return { kind: 'failed' };
      // Unlocking ends the activation first, so no generation of it lands on the cards
      // being put back.
      now.unlock();
      if (removed.length > 0) useExamStore.getState().setQuestions(remembered);
      useExamStore.getState().goStep(2);
      return { kind: 'failed' };
    } finally {
      confirming = false;
      page.setState({ confirming: false });
    }
  }

  async function showRoute(
    draftId: string | undefined,
    profile: ExamProfile,
  ): Promise<RouteOutcome> {
    const previous = previousRoute;
    previousRoute = draftId;
    const turn = (routeTurn += 1);
    const openedVisit = visit;
    const current = () => !closed && turn === routeTurn && openedVisit === visit;

    if (draftId === undefined || draftId === '') {
      page.setState({ opening: false });
      if (previous === NOT_SHOWN || (previous !== undefined && previous !== '')) {
        // Text still open in an editor is unsaved work of the exam shown, as a change is.
        if (!useExamStore.getState().dirty && !hasChangedEdits('exam')) {
          useExamStore
            .getState()
            .reset(defaultExamSetup(profile), DEFAULT_STRUCTURE, DEFAULT_RATIO);
          shownDraftId = null;
          page.setState({ notice: null });
        }
      }
      return { kind: 'shown' };
    }
    if (draftId === shownDraftId) {
      page.setState({ opening: false });
      return { kind: 'shown' };
    }

    page.setState({ opening: true });
    let draft: ExamDraft | null;
    try {
      draft = await drafts.get(draftId);
    } catch {
      draft = null;
    }
    if (!current()) return { kind: 'stale' };
    page.setState({ opening: false });

    if (draft === null) {
      const error = new AppError('DRAFT_NOT_FOUND', 'không có nháp đề');
      logger.warn('exam-draft-not-found', { code: error.code, draftId });
      return { kind: 'not-found', notice: messageFor(error, EXAM_DOC_WORD) };
    }
    const opened = openedDraftFields(draft, ids);
    if (opened.lessonsDropped) logger.warn('exam-draft-lessons-dropped', { draftId });
    if (opened.questionsDropped > 0) {
      logger.warn('exam-draft-questions-dropped', { draftId, count: opened.questionsDropped });
    }
    useExamStore.getState().load(opened.fields);
    shownDraftId = draftId;
    page.setState({ notice: opened.lessonsDropped ? LESSONS_DROPPED_NOTICE : null });
    return { kind: 'shown' };
  }

  return {
    page,
    showRoute,
    examSaver,
    onKeyDown,
    confirmMatrix,
    open() {
      closed = false;
    },
    close() {
      closed = true;
      visit += 1;
    },
  };
}
