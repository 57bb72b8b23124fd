import type { ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';

export interface ModalProps {
  open: boolean;
  title: string;
  description?: string;
  /** When false, Escape does nothing (for example the profile setup). */
  dismissible?: boolean;
  onDismiss?: () => void;
  children?: ReactNode;
}

const keepOpen = (e: Event) => e.preventDefault();

/**
 * A general dialog, open exactly while the caller says so. It has no close button of its
 * own and clicks outside never close it; Escape calls onDismiss when dismissible.
 */
export function Modal({
  open,
  title,
  description,
  dismissible = true,
  onDismiss,
  children,
}: ModalProps) {
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="kx-overlay" />
        <Dialog.Content
          className="kx-dialog"
          {...(description === undefined ? { 'aria-describedby': undefined } : {})}
          onEscapeKeyDown={(e) => {
            e.preventDefault();
            if (dismissible) onDismiss?.();
          }}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
        >
          <Dialog.Title className="kx-dialog__title">{title}</Dialog.Title>
          {description !== undefined && (
            <Dialog.Description className="kx-dialog__description">
              {description}
            </Dialog.Description>
          )}
          <div className="kx-dialog__body">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
