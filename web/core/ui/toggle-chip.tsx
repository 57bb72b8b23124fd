import type { ChangeEventHandler } from 'react';
import { Check, Plus } from 'lucide-react';

export interface ToggleChipProps {
  type: 'checkbox' | 'radio';
  id: string;
  name?: string;
  label: string;
  checked: boolean;
  onChange: ChangeEventHandler<HTMLInputElement>;
  invalid?: boolean;
  value?: string;
}

/**
 * A chip standing for one checkbox or radio button. It has no disabled property:
 * disable the fieldset around it.
 */
export function ToggleChip({
  type,
  id,
  name,
  label,
  checked,
  onChange,
  invalid,
  value,
}: ToggleChipProps) {
  return (
    <label
      className="kx-chip"
      htmlFor={id}
      data-checked={checked ? 'true' : 'false'}
      data-invalid={invalid && !checked ? 'true' : 'false'}
    >
      <input
        className="sr-only"
        type={type}
        id={id}
        name={name}
        value={value}
        checked={checked}
        onChange={onChange}
        aria-invalid={invalid ? true : undefined}
      />
      {type === 'checkbox' &&
        (checked ? <Check aria-hidden="true" /> : <Plus aria-hidden="true" />)}
      <span>{label}</span>
    </label>
  );
}
