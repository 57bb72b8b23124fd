import type { HTMLAttributes } from 'react';
import { FieldError, Input, Label } from '../core/ui';

export interface AuthFieldProps {
  id: string;
  label: string;
  type: 'text' | 'email' | 'password';
  autoComplete: string;
  value: string;
  onChange: (value: string) => void;
  error?: string;
  readOnly?: boolean;
  inputMode?: HTMLAttributes<HTMLInputElement>['inputMode'];
}

/** A labelled input with its error line below, tied together for assistive technology. */
export function AuthField({
  id,
  label,
  type,
  autoComplete,
  value,
  onChange,
  error,
  readOnly,
  inputMode,
}: AuthFieldProps) {
  const errorId = `${id}-error`;
  return (
    <div className="kx-auth-field">
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type={type}
        autoComplete={autoComplete}
        inputMode={inputMode}
        value={value}
        readOnly={readOnly}
        onChange={(e) => onChange(e.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
      />
      <FieldError id={errorId}>{error}</FieldError>
    </div>
  );
}

export function FormFailure({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p className="kx-auth-alert kx-auth-alert--danger" role="alert">
      {message}
    </p>
  );
}

/** A link that switches the screen's mode without touching the address. */
export function ModeLink({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <a
      href="#"
      className="kx-auth-link"
      onClick={(e) => {
        e.preventDefault();
        onClick();
      }}
    >
      {label}
    </a>
  );
}
