import type { ReactNode } from 'react';

export interface FieldErrorProps {
  id: string;
  children?: ReactNode;
}

/** The error line under a field; renders nothing without text, so a description reference to it resolves to nothing. */
export function FieldError({ id, children }: FieldErrorProps) {
  if (children === undefined || children === null || children === false || children === '') {
    return null;
  }
  return (
    <p id={id} className="kx-field-error">
      {children}
    </p>
  );
}
