// Between a history link and its page: opening a document of a kind whose unsaved work would
// be replaced asks first whether to save it, drop it, or stay.
import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { saveExamDraft } from '../../exam/exam-drafts';
import { useExamStore } from '../../exam/exam-store';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import { saveLessonPlanDraft } from '../../lesson-plan/save-lesson-plan-draft';
import { AppError, messageFor } from '../errors';
import type { DocumentType, HistoryItem } from '../history/history-item';
import type { OpenRowHandler } from '../history/history-table';
import { failureText } from '../logger';
import type { Result } from '../result';
import { Button, Modal } from '../ui';
import { hasChangedEdits } from '../unsaved/open-edits';
import type { ExamPageDeps, LessonPlanPageDeps } from './page-deps';
import '../history/history.css';

const KIND_TEXTS: Record<DocumentType, { title: string; docWord: string; replaced: string }> = {
  'lesson-plan': {
    title: 'Giáo án đang soạn chưa được lưu',
    docWord: 'giáo án',
    replaced: 'giáo án đang soạn',
  },
  exam: {
    title: 'Ma trận đề đang làm chưa được lưu',
    docWord: 'đề kiểm tra',
    replaced: 'ma trận đề đang làm',
  },
};

/**
 * Whether opening the row would replace unsaved work of its own kind; text still open in a
 * field editor counts as unsaved.
 */
export function replacesUnsavedWork(row: HistoryItem): boolean {
  if (row.type === 'lesson-plan') {
    const s = useLessonPlanStore.getState();
    const unsaved = s.dirty || hasChangedEdits('lesson-plan');
    return unsaved && s.locked && s.request !== null && s.draftId !== row.id;
  }
  if (row.type === 'exam') {
    const s = useExamStore.getState();
    const unsaved = s.dirty || hasChangedEdits('exam');
    return unsaved && s.selected.length > 0 && s.draftId !== row.id;
  }
  return false;
}

function storedDraftId(kind: DocumentType): string | null {
  return kind === 'lesson-plan'
    ? useLessonPlanStore.getState().draftId
    : useExamStore.getState().draftId;
}

export interface OpenDraftGuard {
  onOpen: OpenRowHandler;
  dialog: ReactNode;
}

export function useOpenDraftGuard(
  lessonPlanDeps: LessonPlanPageDeps,
  examDeps: ExamPageDeps,
): OpenDraftGuard {
  const navigate = useNavigate();
  const [pending, setPending] = useState<HistoryItem | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<AppError | null>(null);
  // Read synchronously, so a second press in the same tick cannot start a second save.
  const savingRef = useRef(false);
  const live = useRef(true);
  const loggerOf = (kind: DocumentType) =>
    kind === 'lesson-plan' ? lessonPlanDeps.logger : examDeps.logger;
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const onOpen = useCallback<OpenRowHandler>((row, event: MouseEvent<HTMLAnchorElement>) => {
    if (!replacesUnsavedWork(row)) return;
    event.preventDefault();
    setError(null);
    setPending(row);
  }, []);

  const open = (row: HistoryItem) => {
    setPending(null);
    setError(null);
    if (row.href) navigate(row.href);
  };

  const cancel = () => {
    if (savingRef.current) return;
    setPending(null);
    setError(null);
  };

  const discard = () => {
    if (!pending || savingRef.current) return;
    loggerOf(pending.type).info('open-draft-discard-changes', {
      kind: pending.type,
      draftId: pending.id,
      discardedId: storedDraftId(pending.type),
    });
    open(pending);
  };

  const saveThenOpen = async () => {
    const row = pending;
    if (!row || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      const result: Result<unknown> | null | undefined =
        row.type === 'lesson-plan'
          ? await saveLessonPlanDraft(lessonPlanDeps)
          : await saveExamDraft(examDeps);
      if (!live.current) return;
      if (result && !result.ok) setError(result.error);
      else open(row);
    } catch (thrown) {
      loggerOf(row.type).error('open-draft-save-failed', {
        code: 'DRAFT_SAVE_FAILED',
        kind: row.type,
        cause: failureText(thrown),
      });
      if (live.current) {
        setError(
          new AppError('DRAFT_SAVE_FAILED', 'lỗi không mong đợi khi lưu', [], { cause: thrown }),
        );
      }
    } finally {
      savingRef.current = false;
      if (live.current) setSaving(false);
    }
  };

  const texts = pending ? KIND_TEXTS[pending.type] : null;
  const dialog = (
    <Modal
      open={pending !== null}
      title={texts?.title ?? ''}
      description={
        pending && texts
          ? `Mở “${pending.title}” sẽ thay ${texts.replaced}. Lưu lại trước khi mở?`
          : ''
      }
      onDismiss={cancel}
    >
      {error && texts && (
        <p className="kx-open-guard__error" role="alert">
          {messageFor(error, texts.docWord)}
        </p>
      )}
      <div className="kx-dialog__actions">
        <Button variant="secondary" disabled={saving} onClick={cancel}>
          Hủy
        </Button>
        <Button variant="secondary" disabled={saving} onClick={discard}>
          Bỏ thay đổi
        </Button>
        <Button
          variant="primary"
          disabled={saving}
          aria-busy={saving || undefined}
          onClick={() => void saveThenOpen()}
        >
          Lưu rồi mở
        </Button>
      </div>
    </Modal>
  );

  return { onOpen, dialog };
}
