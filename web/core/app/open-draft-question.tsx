// The open-draft guard's question: opening a document would replace unsaved work of its kind.
import type { AppError } from '../errors';
import { messageFor } from '../errors';
import type { DocumentType } from '../history/history-item';
import { Button, Modal } from '../ui';
import type { OpenTarget } from './open-target';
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

export interface OpenDraftQuestionProps {
  /** What is asked about; kept while closed, so the closing dialog keeps its texts. */
  target: OpenTarget | null;
  open: boolean;
  error: AppError | null;
  saving: boolean;
  onCancel(): void;
  onDiscard(): void;
  onSave(): void;
}

export function OpenDraftQuestion({
  target,
  open,
  error,
  saving,
  onCancel,
  onDiscard,
  onSave,
}: OpenDraftQuestionProps) {
  const texts = target ? KIND_TEXTS[target.type] : null;
  return (
    <Modal
      open={open}
      title={texts?.title ?? ''}
      description={
        target && texts
          ? `Mở “${target.title}” sẽ thay ${texts.replaced}. Lưu lại trước khi mở?`
          : ''
      }
      onDismiss={onCancel}
    >
      {error && texts && (
        <p className="kx-open-guard__error" role="alert">
          {messageFor(error, texts.docWord)}
        </p>
      )}
      <div className="kx-dialog__actions">
        <Button variant="secondary" disabled={saving} onClick={onCancel}>
          Hủy
        </Button>
        <Button variant="secondary" disabled={saving} onClick={onDiscard}>
          Bỏ thay đổi
        </Button>
        <Button
          variant="primary"
          disabled={saving}
          aria-busy={saving || undefined}
          onClick={onSave}
        >
          Lưu rồi mở
        </Button>
      </div>
    </Modal>
  );
}
