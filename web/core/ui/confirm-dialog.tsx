import { useRef } from 'react';
import { AlertFrame } from './alert-frame';
import { Button } from './button';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  description: string;
  cancelLabel: string;
  confirmLabel: string;
  onCancel: () => void;
  onConfirm: () => void;
  /** Disables both buttons while the caller works after a choice. */
  busy?: boolean;
}

/**
 * A two-button confirmation in the confirmation layer, in front of modals and of the
 * blocking update screen. The cancel button takes the focus; Escape cancels.
 */
export function ConfirmDialog({
  open,
  title,
  description,
  cancelLabel,
  confirmLabel,
  onCancel,
  onConfirm,
  busy = false,
}: ConfirmDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <AlertFrame
      open={open}
      title={title}
      description={description}
      className="kx-dialog--confirm"
      focusRef={cancelRef}
      onCancel={onCancel}
    >
      <Button ref={cancelRef} variant="secondary" onClick={onCancel} disabled={busy}>
        {cancelLabel}
      </Button>
      <Button variant="danger" onClick={onConfirm} disabled={busy} aria-busy={busy || undefined}>
        {confirmLabel}
      </Button>
    </AlertFrame>
  );
}
