// Everything the lesson-plan page wires for as long as it is shown: the controller with its
// cancellation, the opening rules, the saver under "lesson-plan", Ctrl+S, and the unsaved flag.
import { useEffect, useMemo, useRef } from 'react';
import { useNavigate } from 'react-router';
import { useStore } from 'zustand';
import { registerSaver, setDirty } from '../core/unsaved/dirty-sources';
import { hasChangedEdits, openEditsStore } from '../core/unsaved/open-edits';
import type { LessonPlanProfile } from './config';
import {
  createLessonPlanController,
  type LessonPlanController,
  type LessonPlanControllerDeps,
  type LessonPlanPageState,
} from './generation-controller';
import { useLessonPlanStore } from './lesson-plan-store';
import { useLessonPlanOpening } from './opening';

export interface LessonPlanPageInput {
  deps: LessonPlanControllerDeps;
  profile: LessonPlanProfile;
  /** The draft id of the address (`giao-an/:draftId?`). */
  draftId: string | undefined;
}

export interface LessonPlanPageBinding {
  controller: LessonPlanController;
  /** The address's draft is being read; show "Đang mở giáo án…" instead of the page. */
  opening: boolean;
}

export function useLessonPlanPage({
  deps,
  profile,
  draftId,
}: LessonPlanPageInput): LessonPlanPageBinding {
  const navigate = useNavigate();
  const latest = useRef({ profile, draftId, navigate });
  latest.current = { profile, draftId, navigate };

  const controller = useMemo(
    () =>
      createLessonPlanController({
        deps,
        profile: () => latest.current.profile,
        route: {
          draftId: () => latest.current.draftId,
          navigate: (to, options) => latest.current.navigate(to, options),
        },
      }),
    [deps],
  );

  const { opening } = useLessonPlanOpening({
    drafts: deps.drafts,
    logger: deps.logger,
    profile,
    draftId,
  });

  useEffect(() => {
    controller.open();
    const unregister = registerSaver('lesson-plan', controller.savePlan);
    const onKeyDown = (e: KeyboardEvent) => controller.handleKeyDown(e);
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      unregister();
      controller.close();
    };
  }, [controller]);

  useEffect(() => {
    setDirty('lesson-plan', useLessonPlanStore.getState().dirty);
    followUnsavedFlag();
  }, []);

  return { controller, opening };
}

let following = false;

/**
 * The flag follows the plan in memory from the page's first display on, and keeps doing so
 * after the page closes: the editors left open on it commit their text into the plan just
 * after the page has gone, and that text is unsaved work.
 */
function followUnsavedFlag(): void {
  if (following) return;
  following = true;
  useLessonPlanStore.subscribe((s, prev) => {
    if (s.dirty !== prev.dirty) setDirty('lesson-plan', s.dirty);
  });
}

/** Unsaved work on the page: the plan's flag, or an open editor holding changed text. */
export function useLessonPlanUnsaved(): boolean {
  const dirty = useLessonPlanStore((s) => s.dirty);
  const editing = useStore(openEditsStore, () => hasChangedEdits('lesson-plan'));
  return dirty || editing;
}

/** Reads the controller's page state (saving indicator, notices, pending confirmation). */
export function useLessonPlanPageState<T>(
  controller: LessonPlanController,
  selector: (state: LessonPlanPageState) => T,
): T {
  return useStore(controller.page, selector);
}
