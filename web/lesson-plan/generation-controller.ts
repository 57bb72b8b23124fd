// Drives the service for one display of the lesson-plan page: the overview, then the four
// activities one at a time; single-part regeneration and retry; cancellation when the page
// closes; saving; and the page's two confirmations. The plan itself lives in the store,
// which outlives every controller.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { LessonPlanGenerator } from '../api/generators';
import { isAbortError } from '../core/abort';
import type { Clock } from '../core/clock';
import { errorCodeOf, isAppError, type AppError } from '../core/errors';
import type { Ids } from '../core/ids';
import type { Logger } from '../core/logger';
import type { Result } from '../core/result';
import { hasChangedEdits } from '../core/unsaved/open-edits';
import { buildLessonPlanRequest, type LessonPlanProfile } from './config';
import type { LessonPlanDraft, LessonPlanDraftRepository } from './drafts';
import { canSave, isGenerating, useLessonPlanStore } from './lesson-plan-store';
import { ACTIVITY_KEYS, type ActivityKey, type LessonPlanRequest } from './records';
import { saveLessonPlanDraft } from './save-lesson-plan-draft';

export type RegenerateMode = 'next' | 'retry';

export type PendingConfirmation =
  null | { kind: 'regenerate'; key: ActivityKey } | { kind: 'restart' };

/** What the page shows of the controller's work. */
export interface LessonPlanPageState {
  /** The page's save action is running. */
  saving: boolean;
  /** A save succeeded; cleared by a restart. */
  savedNotice: boolean;
  /** The last failed save; cleared when the next save starts and on restart. */
  saveError: AppError | null;
  pendingConfirmation: PendingConfirmation;
}

export interface ConfirmationTexts {
  title: string;
  description: string;
  cancelLabel: string;
  confirmLabel: string;
}

export const REGENERATE_CONFIRMATION: ConfirmationTexts = Object.freeze({
  title: 'Tạo lại hoạt động đã sửa?',
  description:
    'Hoạt động này có phần thầy cô đã sửa tay. Tạo lại sẽ thay toàn bộ nội dung của hoạt động.',
  cancelLabel: 'Hủy',
  confirmLabel: 'Tạo lại',
});

export const RESTART_CONFIRMATION: ConfirmationTexts = Object.freeze({
  title: 'Soạn lại từ đầu?',
  description:
    'Giáo án hiện tại có thay đổi chưa lưu. Soạn lại sẽ xóa nội dung trên trang A4; các lựa chọn bên trái được giữ nguyên.',
  cancelLabel: 'Hủy',
  confirmLabel: 'Soạn lại',
});

/** The page dependencies the controller uses. */
export interface LessonPlanControllerDeps {
  generator: LessonPlanGenerator;
  drafts: LessonPlanDraftRepository;
  clock: Clock;
  ids: Ids;
  logger: Logger;
}

/** Where the page stands in the router, for the restart's change of address. */
export interface LessonPlanRoute {
  /** The draft id of the current address, if any. */
  draftId(): string | undefined;
  navigate(to: string, options: { replace: true; state: unknown }): void;
}

export interface LessonPlanControllerOptions {
  deps: LessonPlanControllerDeps;
  /** The teacher profile as it is now. */
  profile(): LessonPlanProfile;
  route: LessonPlanRoute;
}

/** The key press the page listens to (a subset of KeyboardEvent). */
export interface SaveKeyEvent {
  key?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  preventDefault(): void;
}

export interface LessonPlanController {
  /** The page's save indicator, saved notice, save error and pending confirmation. */
  readonly page: StoreApi<LessonPlanPageState>;
  /** The page is shown: a new cancellation source. */
  open(): void;
  /** The page closes: pending generation is cancelled and its parts marked failed. */
  close(): void;
  generate(): Promise<void>;
  regenerate(key: ActivityKey, mode: RegenerateMode): Promise<void>;
  retryOverview(): Promise<void>;
  save(): Promise<Result<LessonPlanDraft> | null>;
  /** True when a draft was written. */
  savePlan(): Promise<boolean>;
  /** "Tạo lại riêng hoạt động này": asks first when the activity was edited by hand. */
  requestRegenerate(key: ActivityKey): void;
  /** "Soạn lại từ đầu": asks first when the plan has unsaved changes. */
  requestRestart(): void;
  confirmPending(): void;
  cancelPending(): void;
  restartPlan(): void;
  /** Ctrl+S anywhere in the window. */
  handleKeyDown(event: SaveKeyEvent): void;
}

/** Ctrl with the letter s, without Alt or Shift; Meta plays no part. */
export function isSaveShortcut(e: Omit<SaveKeyEvent, 'preventDefault'>): boolean {
  return e.ctrlKey && !e.altKey && !e.shiftKey && (e.key === 's' || e.key === 'S');
}

export function createLessonPlanController(
  options: LessonPlanControllerOptions,
): LessonPlanController {
  const { deps, route } = options;
  const { generator, logger } = deps;
  const store = useLessonPlanStore;
  const page = createStore<LessonPlanPageState>(() => ({
    saving: false,
    savedNotice: false,
    saveError: null,
    pendingConfirmation: null,
  }));

  let shown = false;
  let running = false;
  let saveInFlight = false;
  let savePlansRunning = 0;
  let source: AbortController | null = null;
  let unsubscribe: (() => void) | null = null;

  // A new plan in the store (reset, restart, a draft opened) cancels whatever was asked for
  // the old one, so no reply lands in a plan it was not written for.
  function renew(): void {
    source?.abort();
    source = new AbortController();
  }

  function signal(): AbortSignal {
    if (!shown || !source) return AbortSignal.abort();
    return source.signal;
  }

  const isCurrent = (request: LessonPlanRequest) => store.getState().request === request;

  function failed(error: unknown, part: string): string {
    const code = errorCodeOf(error);
    const serverRequestId = (isAppError(error) && error.context.requestId) || '';
    logger.error('generation-failed', { code, part, serverRequestId });
    return code;
  }

  async function runOverview(request: LessonPlanRequest, signal: AbortSignal): Promise<void> {
    store.getState().setOverview({ status: 'loading', content: null });
    try {
      const content = await generator.generateOverview(request, signal);
      if (signal.aborted || !isCurrent(request)) return;
      store.getState().setOverview({ status: 'done', content });
      store.getState().markDirty();
    } catch (error) {
      if (isAbortError(error) || signal.aborted || !isCurrent(request)) return;
      const errorCode = failed(error, 'overview');
      store.getState().setOverview({ status: 'error', content: null, errorCode });
    }
  }

  async function runActivity(
    request: LessonPlanRequest,
    key: ActivityKey,
    variant: number,
    signal: AbortSignal,
  ): Promise<void> {
    // The previous content stays in the slot (unseen while not done).
    store.getState().setActivity(key, { status: 'loading', errorCode: undefined });
    try {
      const content = await generator.generateActivity(request, key, variant, signal);
      if (signal.aborted || !isCurrent(request)) return;
      store.getState().setActivity(key, { status: 'done', content, variant, edited: false });
      store.getState().markDirty();
    } catch (error) {
      if (isAbortError(error) || signal.aborted || !isCurrent(request)) return;
      const errorCode = failed(error, key);
      store.getState().setActivity(key, { status: 'error', variant, errorCode });
    }
  }

  async function generate(): Promise<void> {
    const s = store.getState();
    if (!shown || running || s.locked) return;
    const built = buildLessonPlanRequest(options.profile(), s.config);
    if (!built) return;
    const request: LessonPlanRequest = { ...built, issuedAt: deps.clock.now().toISOString() };
    running = true;
    try {
      s.start(request);
      const sig = signal();
      logger.info('lesson-plan-generate', { lessonId: request.lesson.id });
      await runOverview(request, sig);
      for (const key of ACTIVITY_KEYS) {
        if (sig.aborted) break;
        await runActivity(request, key, 0, sig);
      }
    } finally {
      running = false;
    }
  }

  async function regenerate(key: ActivityKey, mode: RegenerateMode): Promise<void> {
    const s = store.getState();
    if (!shown || !s.request || isGenerating(s)) return;
    const variant = s.activities[key].variant + (mode === 'next' ? 1 : 0);
    await runActivity(s.request, key, variant, signal());
  }

  async function retryOverview(): Promise<void> {
    const s = store.getState();
    if (!shown || !s.request || isGenerating(s)) return;
    await runOverview(s.request, signal());
  }

  async function save(): Promise<Result<LessonPlanDraft> | null> {
    if (saveInFlight) return null;
    saveInFlight = true;
    try {
      return await saveLessonPlanDraft(deps);
    } finally {
      saveInFlight = false;
    }
  }

  async function savePlan(): Promise<boolean> {
    savePlansRunning += 1;
    page.setState({ saving: true, saveError: null });
    let result: Result<LessonPlanDraft> | null;
    try {
      result = await save();
    } finally {
      // A second request that found a save in flight must not switch the indicator off.
      savePlansRunning -= 1;
      page.setState({ saving: savePlansRunning > 0 });
    }
    if (!result) return false;
    if (result.ok) {
      page.setState({ savedNotice: true });
      return true;
    }
    page.setState({ saveError: result.error });
    return false;
  }

  function restartPlan(): void {
    store.getState().unlock();
    page.setState({ savedNotice: false, saveError: null });
    if (route.draftId() !== undefined) {
      route.navigate('/giao-an', { replace: true, state: { keepConfig: true } });
    }
  }

  return {
    page,

    open() {
      if (shown) return;
      shown = true;
      renew();
      unsubscribe = store.subscribe((s, prev) => {
        if (s.plan !== prev.plan) renew();
      });
    },

    close() {
      if (!shown) return;
      shown = false;
      unsubscribe?.();
      unsubscribe = null;
      source?.abort();
      source = null;
      const s = store.getState();
      if (isGenerating(s)) {
        logger.info('lesson-plan-generate-aborted', { reason: 'leave-screen' });
        s.abortPending();
      }
      page.setState({ pendingConfirmation: null });
    },

    generate,
    regenerate,
    retryOverview,
    save,
    savePlan,

    requestRegenerate(key) {
      if (store.getState().activities[key].edited) {
        page.setState({ pendingConfirmation: { kind: 'regenerate', key } });
      } else {
        void regenerate(key, 'next');
      }
    },

    requestRestart() {
      // Text typed in an open editor is unsaved too, and a restart drops it.
      if (store.getState().dirty || hasChangedEdits('lesson-plan')) {
        page.setState({ pendingConfirmation: { kind: 'restart' } });
      } else restartPlan();
    },

    confirmPending() {
      const pending = page.getState().pendingConfirmation;
      page.setState({ pendingConfirmation: null });
      if (pending?.kind === 'regenerate') void regenerate(pending.key, 'next');
      else if (pending?.kind === 'restart') restartPlan();
    },

    cancelPending() {
      page.setState({ pendingConfirmation: null });
    },

    restartPlan,

    handleKeyDown(event) {
      if (!isSaveShortcut(event)) return;
      event.preventDefault();
      if (canSave(store.getState()) && !page.getState().saving) void savePlan();
    },
  };
}
