import { forwardRef, type SelectHTMLAttributes } from 'react';
import { cx } from './class-names';

export type SelectProps = SelectHTMLAttributes<HTMLSelectElement>;

export const Select = forwardRef<HTMLSelectElement, SelectProps>(function Select(
  { className, ...rest },
  ref,
) {
  return <select ref={ref} className={cx('kx-select', className)} {...rest} />;
});
