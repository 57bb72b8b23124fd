import { useRef } from 'react';
import { AlertFrame } from './alert-frame';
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

/** An alert dialog with a row of choices; the first choice takes the focus, Escape cancels. */
export function ChoiceDialog({ open, title, description, choices, onCancel }: ChoiceDialogProps) {
  const firstRef = useRef<HTMLButtonElement>(null);
  return (
    <AlertFrame
      open={open}
      title={title}
      description={description}
      className="kx-dialog--choice"
      focusRef={firstRef}
      onCancel={onCancel}
    >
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
    </AlertFrame>
  );
}
