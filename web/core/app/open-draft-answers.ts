// The answers to the open-draft guard's question that go on to the document: drop the unsaved
// work, or save it first. Cancelling is the guard's own.
import { useCallback, useEffect, useRef, useState } from 'react';
import { saveExamDraft } from '../../exam/exam-drafts';
import { useExamStore } from '../../exam/exam-store';
import { saveLessonPlanDraft } from '../../lesson-plan/save-lesson-plan-draft';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import { AppError } from '../errors';
import type { DocumentType } from '../history/history-item';
import { failureText } from '../logger';
import type { Result } from '../result';
import type { OpenTarget } from './open-target';
import type { ExamPageDeps, LessonPlanPageDeps } from './page-deps';

function storedDraftId(kind: DocumentType): string | null {
  return kind === 'lesson-plan'
    ? useLessonPlanStore.getState().draftId
    : useExamStore.getState().draftId;
}

export interface OpenDraftAnswers {
  saving: boolean;
  /** Whether a save runs; read at once, so a second press in the same tick starts nothing. */
  busy(): boolean;
  /** Why the last save for this question failed; null when it did not. */
  errorFor(target: OpenTarget): AppError | null;
  discard(target: OpenTarget): void;
  saveThenOpen(target: OpenTarget): Promise<void>;
}

/** `open` closes the question and goes on to the target. */
export function useOpenDraftAnswers(
  lessonPlanDeps: LessonPlanPageDeps,
  examDeps: ExamPageDeps,
  open: (target: OpenTarget) => void,
): OpenDraftAnswers {
  const [saving, setSaving] = useState(false);
  // Kept with the question it belongs to, so a new question starts without it.
  const [failed, setFailed] = useState<{ target: OpenTarget; error: AppError } | null>(null);
  const savingRef = useRef(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const loggerOf = (kind: DocumentType) =>
    kind === 'lesson-plan' ? lessonPlanDeps.logger : examDeps.logger;

  const discard = (target: OpenTarget) => {
    if (savingRef.current) return;
    loggerOf(target.type).info('open-draft-discard-changes', {
      kind: target.type,
      draftId: target.id,
      discardedId: storedDraftId(target.type),
    });
    open(target);
  };

  const saveThenOpen = async (target: OpenTarget) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setFailed(null);
    try {
      const result: Result<unknown> | null | undefined =
        target.type === 'lesson-plan'
          ? await saveLessonPlanDraft(lessonPlanDeps)
          : await saveExamDraft(examDeps);
      if (!live.current) return;
      if (result && !result.ok) setFailed({ target, error: result.error });
      else open(target);
    } catch (thrown) {
      loggerOf(target.type).error('open-draft-save-failed', {
        code: 'DRAFT_SAVE_FAILED',
        kind: target.type,
        cause: failureText(thrown),
      });
      if (live.current) {
        const error = new AppError('DRAFT_SAVE_FAILED', 'lỗi không mong đợi khi lưu', [], {
          cause: thrown,
        });
        setFailed({ target, error });
      }
    } finally {
      savingRef.current = false;
      if (live.current) setSaving(false);
    }
  };

  const busy = useCallback(() => savingRef.current, []);
  const errorFor = (target: OpenTarget) => (failed?.target === target ? failed.error : null);
  return { saving, busy, errorFor, discard, saveThenOpen };
}
