import type { ReactNode, RefObject } from 'react';
import * as Dialog from '@radix-ui/react-dialog';

export interface AlertFrameProps {
  open: boolean;
  title: string;
  description: string;
  /** Modifier class of the dialog box. */
  className: string;
  /** The button that takes the focus when the dialog opens. */
  focusRef: RefObject<HTMLButtonElement | null>;
  onCancel: () => void;
  children: ReactNode;
}

const keepOpen = (e: Event) => e.preventDefault();

/**
 * The confirmation layer's alert dialog: a click outside never closes it, Escape cancels,
 * and the focus goes to the button the caller names.
 */
export function AlertFrame({
  open,
  title,
  description,
  className,
  focusRef,
  onCancel,
  children,
}: AlertFrameProps) {
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="kx-overlay kx-overlay--confirm" />
        <Dialog.Content
          role="alertdialog"
          className={`kx-dialog ${className}`}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            focusRef.current?.focus();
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
          <div className="kx-dialog__actions">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
