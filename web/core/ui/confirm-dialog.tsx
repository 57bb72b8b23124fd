import { useRef } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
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

const keepOpen = (e: Event) => e.preventDefault();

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
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="kx-overlay kx-overlay--confirm" />
        <Dialog.Content
          role="alertdialog"
          className="kx-dialog kx-dialog--confirm"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            cancelRef.current?.focus();
          }}
          onEscapeKeyDown={(e) => {
            e.preventDefault();
            onCancel();
          }}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
        >
          <Dialog.Title className="kx-dialog__title">{title}</Dialog.Title>
          <Dialog.Description className="kx-dialog__description">{description}</Dialog.Description>
          <div className="kx-dialog__actions">
            <Button ref={cancelRef} variant="secondary" onClick={onCancel} disabled={busy}>
              {cancelLabel}
            </Button>
            <Button variant="danger" onClick={onConfirm} disabled={busy} aria-busy={busy || undefined}>
              {confirmLabel}
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
