import { forwardRef, type InputHTMLAttributes } from 'react';
import { cx } from './class-names';

export type InputProps = InputHTMLAttributes<HTMLInputElement>;

/** A text input; set aria-invalid to mark it invalid. */
export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { className, ...rest },
  ref,
) {
  return <input ref={ref} className={cx('kx-input', className)} {...rest} />;
});
