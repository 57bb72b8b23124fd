// The one lesson plan being written. It outlives the page: leaving keeps it (with its
// unsaved flag), sign-out or a change of user puts it back to its initial state.
import { create } from 'zustand';
import { registerPageStoreReset } from '../core/app/ui-stores';
import { emptyLessonPlanConfig, type LessonPlanConfig } from './config';
import { repairLessonPlanDraft, type LessonPlanDraft } from './drafts';
import {
  ACTIVITY_KEYS,
  type ActivityKey,
  type LessonPlanActivity,
  type LessonPlanOverview,
  type LessonPlanRequest,
} from './records';

export type PartStatus = 'idle' | 'loading' | 'done' | 'error';

export interface OverviewSlot {
  status: PartStatus;
  content: LessonPlanOverview | null;
  /** Present only after a failed generation; an interrupted part has none. */
  errorCode?: string;
}

export interface ActivitySlot {
  status: PartStatus;
  content: LessonPlanActivity | null;
  /** The generation variant of the content, or of the last attempt. */
  variant: number;
  /** Changed by hand since it was generated. */
  edited: boolean;
  errorCode?: string;
}

export interface LessonPlanState {
  draftId: string | null;
  createdAt: string | null;
  config: LessonPlanConfig;
  locked: boolean;
  request: LessonPlanRequest | null;
  overview: OverviewSlot;
  activities: Record<ActivityKey, ActivitySlot>;
  dirty: boolean;
  /**
   * Counts changes to what a draft holds. A save remembers the revision it wrote, so an edit
   * committed while the write was in flight keeps the plan unsaved.
   */
  revision: number;
  /**
   * Which plan this is: a new value on reset, unlock and loading a draft. Generation replies
   * and saves that began under another plan are dropped.
   */
  plan: number;
}

export type ActivitySlotPatch = Partial<ActivitySlot>;
export type OverviewPatch = Partial<LessonPlanOverview>;

/** What a save marks as saved: the revision it wrote, of the plan it wrote. */
export interface SavedMark {
  revision: number;
  plan: number;
}

export interface LessonPlanActions {
  reset(config: LessonPlanConfig): void;
  patchConfig(patch: Partial<LessonPlanConfig>): void;
  start(request: LessonPlanRequest): void;
  setOverview(slot: OverviewSlot): void;
  setActivity(key: ActivityKey, patch: ActivitySlotPatch): void;
  editActivity(key: ActivityKey, content: LessonPlanActivity): void;
  editOverview(patch: OverviewPatch): void;
  /**
   * Records the draft the plan is saved as. Without a mark the plan counts as saved; with
   * one, only when nothing changed since that revision (and the plan is still the same).
   */
  markSaved(draftId: string, createdAt: string, mark?: SavedMark): void;
  /** The owner's own "there are unsaved changes" (after each generated part). */
  markDirty(): void;
  unlock(): void;
  abortPending(): void;
  /** Opens a stored draft; every damaged part opens as a failed part. */
  loadDraft(draft: LessonPlanDraft): void;
}

export type LessonPlanStore = LessonPlanState & LessonPlanActions;

let planCounter = 0;

const idleActivity = (): ActivitySlot => ({
  status: 'idle',
  content: null,
  variant: 0,
  edited: false,
});

function allActivities(
  make: (key: ActivityKey) => ActivitySlot,
): Record<ActivityKey, ActivitySlot> {
  const out = {} as Record<ActivityKey, ActivitySlot>;
  for (const key of ACTIVITY_KEYS) out[key] = make(key);
  return out;
}

/** A fresh plan with the given configuration. */
export function freshLessonPlanState(config: LessonPlanConfig): LessonPlanState {
  return {
    draftId: null,
    createdAt: null,
    config,
    locked: false,
    request: null,
    overview: { status: 'idle', content: null },
    activities: allActivities(idleActivity),
    dirty: false,
    revision: 0,
    plan: ++planCounter,
  };
}

export function isGenerating(state: Pick<LessonPlanState, 'overview' | 'activities'>): boolean {
  return (
    state.overview.status === 'loading' ||
    ACTIVITY_KEYS.some((key) => state.activities[key].status === 'loading')
  );
}

/** Whether a save would write anything: a locked plan with a request, nothing being written. */
export function canSave(state: LessonPlanState): boolean {
  return state.locked && state.request !== null && !isGenerating(state);
}

function withoutUndefined<T extends object>(slot: T): T {
  const out = { ...slot };
  for (const [k, v] of Object.entries(out)) {
    if (v === undefined) delete (out as Record<string, unknown>)[k];
  }
  return out;
}

export const useLessonPlanStore = create<LessonPlanStore>()((set, get) => {
  /** A change to what a draft holds. */
  const change = (partial: Partial<LessonPlanState>) =>
    set((s) => ({ ...partial, revision: s.revision + 1 }));

  return {
    ...freshLessonPlanState(emptyLessonPlanConfig()),

    reset: (config) => set(freshLessonPlanState(config)),

    patchConfig: (patch) => {
      if (get().locked) return;
      change({ config: { ...get().config, ...patch } });
    },

    start: (request) =>
      change({
        locked: true,
        request,
        overview: { status: 'loading', content: null },
        activities: allActivities(() => ({
          status: 'loading',
          content: null,
          variant: 0,
          edited: false,
        })),
        dirty: true,
      }),

    setOverview: (slot) => change({ overview: withoutUndefined(slot) }),

    setActivity: (key, patch) => {
      const activities = get().activities;
      // An absent field stays; a field given as undefined is removed (the error code).
      const slot = withoutUndefined({ ...activities[key], ...patch });
      change({ activities: { ...activities, [key]: slot } });
    },

    editActivity: (key, content) => {
      const activities = get().activities;
      change({
        activities: { ...activities, [key]: { ...activities[key], content, edited: true } },
        dirty: true,
      });
    },

    editOverview: (patch) => {
      const overview = get().overview;
      if (!overview.content) return;
      change({
        overview: { ...overview, content: { ...overview.content, ...patch } },
        dirty: true,
      });
    },

    markSaved: (draftId, createdAt, mark) => {
      const s = get();
      if (mark && mark.plan !== s.plan) return;
      set({ draftId, createdAt, dirty: mark ? s.dirty && s.revision !== mark.revision : false });
    },

    markDirty: () => change({ dirty: true }),

    unlock: () => set(freshLessonPlanState(get().config)),

    abortPending: () => {
      const s = get();
      const stop = <T extends { status: PartStatus }>(slot: T): T =>
        slot.status === 'loading' ? { ...slot, status: 'error' } : slot;
      set({
        overview: stop(s.overview),
        activities: allActivities((key) => stop(s.activities[key])),
      });
    },

    loadDraft: (stored) => {
      const draft = repairLessonPlanDraft(stored);
      set({
        ...freshLessonPlanState(draft.config),
        draftId: draft.id,
        createdAt: draft.createdAt,
        locked: true,
        request: draft.request,
        overview: draft.overview
          ? { status: 'done', content: draft.overview }
          : { status: 'error', content: null },
        activities: allActivities((key) => {
          const a = draft.activities[key];
          return { ...a, status: a.content ? 'done' : 'error' };
        }),
      });
    },
  };
});

/** Back to the initial state (sign-out, or another user signs in). */
export function resetLessonPlanStore(): void {
  useLessonPlanStore.getState().reset(emptyLessonPlanConfig());
}

registerPageStoreReset('lesson-plan', resetLessonPlanStore);
