import type { LabelHTMLAttributes } from 'react';
import { cx } from './class-names';

export type LabelProps = LabelHTMLAttributes<HTMLLabelElement>;

export function Label({ className, ...rest }: LabelProps) {
  return <label className={cx('kx-label', className)} {...rest} />;
}
