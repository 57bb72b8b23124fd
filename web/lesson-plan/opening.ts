// What the lesson-plan page does with the store when it is shown at /giao-an or
// /giao-an/:draftId: keep the plan in memory, start over from the profile's defaults, or
// open the stored draft of the address.
import { useLayoutEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import type { Logger } from '../core/logger';
import { defaultLessonPlanConfig, type LessonPlanProfile } from './config';
import type { LessonPlanDraft, LessonPlanDraftRepository } from './drafts';
import { useLessonPlanStore } from './lesson-plan-store';

export const DRAFT_NOT_FOUND_NOTICE = 'Không tìm thấy giáo án.';

export type OpeningStep = 'keep' | 'reset' | 'load';

export interface OpeningSituation {
  /** The draft id of the address, if any. */
  draftId: string | undefined;
  /** The draft the page last loaded; on its first display, the store's. */
  lastLoaded: string | null;
  /** The draft the plan in memory is saved as. */
  storeDraftId: string | null;
  firstDisplay: boolean;
  /** The navigation asked to keep the configuration (after "Soạn lại từ đầu"). */
  keepConfig: boolean;
  dirty: boolean;
}

export function openingStep(s: OpeningSituation): OpeningStep {
  if (s.draftId !== undefined) {
    // The plan in memory is that draft already, unsaved edits included.
    return s.draftId === s.lastLoaded || s.draftId === s.storeDraftId ? 'keep' : 'load';
  }
  if (!s.firstDisplay || s.keepConfig || s.dirty) return 'keep';
  return 'reset';
}

export interface LessonPlanOpeningInput {
  drafts: LessonPlanDraftRepository;
  logger: Logger;
  profile: LessonPlanProfile;
  draftId: string | undefined;
}

export interface LessonPlanOpening {
  /** The draft of the address is being read: the page shows "Đang mở giáo án…". */
  opening: boolean;
}

function keepsConfig(state: unknown): boolean {
  return (
    typeof state === 'object' &&
    state !== null &&
    (state as { keepConfig?: unknown }).keepConfig === true
  );
}

/** Applies the opening rules whenever the page is shown or its address changes. */
export function useLessonPlanOpening({
  drafts,
  logger,
  profile,
  draftId,
}: LessonPlanOpeningInput): LessonPlanOpening {
  const navigate = useNavigate();
  const location = useLocation();
  const latest = useRef({ profile, navigate, keepConfig: keepsConfig(location.state) });
  latest.current = { profile, navigate, keepConfig: keepsConfig(location.state) };
  const firstDisplay = useRef(true);
  const lastLoaded = useRef<string | null>(null);
  const [loadingId, setLoadingId] = useState<string | null>(() => {
    const s = useLessonPlanStore.getState();
    return draftId !== undefined && draftId !== s.draftId ? draftId : null;
  });

  // Before paint, so a plan that is about to be replaced never shows.
  useLayoutEffect(() => {
    const s = useLessonPlanStore.getState();
    if (firstDisplay.current) lastLoaded.current = s.draftId;
    const step = openingStep({
      draftId,
      lastLoaded: lastLoaded.current,
      storeDraftId: s.draftId,
      firstDisplay: firstDisplay.current,
      keepConfig: latest.current.keepConfig,
      dirty: s.dirty,
    });
    firstDisplay.current = false;
    if (step !== 'load' || draftId === undefined) {
      if (step === 'reset') s.reset(defaultLessonPlanConfig(latest.current.profile));
      setLoadingId(null);
      return;
    }

    let live = true;
    setLoadingId(draftId);
    void drafts
      .get(draftId)
      .catch((): LessonPlanDraft | null => null)
      .then((draft) => {
        // The page closed, or the address changed again meanwhile.
        if (!live) return;
        if (draft) {
          useLessonPlanStore.getState().loadDraft(draft);
          lastLoaded.current = draftId;
          setLoadingId(null);
          return;
        }
        logger.warn('draft-not-found', { code: 'DRAFT_NOT_FOUND' });
        latest.current.navigate('/', { replace: true, state: { notice: DRAFT_NOT_FOUND_NOTICE } });
      });
    return () => {
      live = false;
    };
  }, [draftId, drafts, logger]);

  return { opening: loadingId !== null };
}
