// Writes the plan in memory as a draft: the page's "Lưu nháp", Ctrl+S, the save-everything
// of an update, and the history page's guard before it opens another document.
import type { Clock } from '../core/clock';
import type { Ids } from '../core/ids';
import { failureText, type Logger } from '../core/logger';
import type { Result } from '../core/result';
import { commitChangedEdits } from '../core/unsaved/open-edits';
import type { LessonPlanDraft, LessonPlanDraftRepository, StoredActivity } from './drafts';
import { ACTIVITY_KEYS, type ActivityKey } from './records';
import { canSave, useLessonPlanStore } from './lesson-plan-store';

export interface SaveDraftDeps {
  drafts: LessonPlanDraftRepository;
  clock: Clock;
  ids: Ids;
  logger: Logger;
}

/** Null when there is nothing to save (no plan, or a part is being written). */
export async function saveLessonPlanDraft(
  deps: SaveDraftDeps,
): Promise<Result<LessonPlanDraft> | null> {
  const store = useLessonPlanStore;
  if (!canSave(store.getState())) return null;
  // Text typed in open editors goes into the draft as if "Xong" had been pressed first;
  // a save that left it out would claim to have saved what it did not.
  commitChangedEdits('lesson-plan');
  // The snapshot is taken before the write: an edit made meanwhile is not in this draft.
  const s = store.getState();
  if (!canSave(s) || !s.request) return null;
  const now = deps.clock.now().toISOString();
  const id = s.draftId ?? deps.ids.next();
  const createdAt = s.createdAt ?? now;
  const activities = {} as Record<ActivityKey, StoredActivity>;
  for (const key of ACTIVITY_KEYS) {
    const { content, variant, edited } = s.activities[key];
    activities[key] = { content, variant, edited };
  }
  const draft: LessonPlanDraft = {
    id,
    title: `Giáo án ${s.request.lesson.title}`,
    createdAt,
    updatedAt: now,
    config: s.config,
    request: s.request,
    overview: s.overview.content,
    activities,
  };

  const result = await deps.drafts.save(draft);
  if (result.ok) {
    store.getState().markSaved(id, createdAt, { revision: s.revision, plan: s.plan });
    deps.logger.info('lesson-plan-saved', { draftId: id });
  } else {
    const cause = result.error.cause;
    deps.logger.error('draft-save-failed', {
      code: result.error.code,
      draftId: id,
      cause: cause === undefined ? '' : failureText(cause),
    });
  }
  return result;
}
