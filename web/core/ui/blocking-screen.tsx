import type { ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';

export interface BlockingScreenProps {
  open: boolean;
  /** Accessible name of the screen (its heading text). */
  title: string;
  children?: ReactNode;
}

const keepOpen = (e: Event) => e.preventDefault();

/**
 * A full-window screen between the modals and the confirmations. It is a modal layer of
 * its own, so when it opens above an open modal it takes the pointer and the focus
 * from it, and a confirmation opened from it stands in front again. Nothing dismisses it.
 */
export function BlockingScreen({ open, title, children }: BlockingScreenProps) {
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Content
          className="kx-blocking"
          aria-describedby={undefined}
          onEscapeKeyDown={keepOpen}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
        >
          <Dialog.Title className="sr-only">{title}</Dialog.Title>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
