import { useRef } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { Button, type ButtonVariant } from './button';

export interface Choice {
  /** Identifies the choice: two choices of one dialog never share a label. */
  label: string;
  variant?: ButtonVariant;
  onSelect: () => void;
  disabled?: boolean;
  busy?: boolean;
}

export interface ChoiceDialogProps {
  open: boolean;
  title: string;
  description: string;
  choices: Choice[];
  onCancel: () => void;
}

const keepOpen = (e: Event) => e.preventDefault();

/** An alert dialog with a row of choices; the first choice takes the focus, Escape cancels. */
export function ChoiceDialog({ open, title, description, choices, onCancel }: ChoiceDialogProps) {
  const firstRef = useRef<HTMLButtonElement>(null);
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="kx-overlay kx-overlay--confirm" />
        <Dialog.Content
          role="alertdialog"
          className="kx-dialog kx-dialog--choice"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            firstRef.current?.focus();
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
            {choices.map((c, i) => (
              <Button
                key={c.label}
                ref={i === 0 ? firstRef : undefined}
                variant={c.variant ?? 'secondary'}
                onClick={c.onSelect}
                disabled={c.disabled}
                aria-busy={c.busy || undefined}
              >
                {c.label}
              </Button>
            ))}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
