import type { ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';

export interface BlockingScreenProps {
  open: boolean;
  /** The screen's heading, which also names it. */
  title: string;
  /** Describes the screen; without it the screen has no accessible description. */
  description?: ReactNode;
  children?: ReactNode;
}

const keepOpen = (e: Event) => e.preventDefault();

/**
 * A full-window screen between the modals and the confirmations, with one centred panel.
 * It is a modal layer of its own, so when it opens above an open modal it takes the pointer
 * and the focus from it, and a confirmation opened from it stands in front again. Nothing
 * dismisses it.
 */
export function BlockingScreen({ open, title, description, children }: BlockingScreenProps) {
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Content
          className="kx-blocking"
          aria-modal="true"
          {...(description === undefined ? { 'aria-describedby': undefined } : {})}
          onEscapeKeyDown={keepOpen}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
        >
          <div className="kx-blocking__panel">
            <Dialog.Title className="kx-blocking__title">{title}</Dialog.Title>
            {description !== undefined && (
              <Dialog.Description className="kx-blocking__description">
                {description}
              </Dialog.Description>
            )}
            {children}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
