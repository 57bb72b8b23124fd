import { Button } from '../core/ui';

export interface EditBarProps {
  onDone: () => void;
  onCancel: () => void;
}

/** "Hủy sửa" and "Xong" under a field set being edited; never printed. */
export function EditBar({ onDone, onCancel }: EditBarProps) {
  return (
    <div className="kx-edit-bar kx-no-print">
      <Button variant="secondary" size="sm" onClick={onCancel}>
        Hủy sửa
      </Button>
      <Button size="sm" onClick={onDone}>
        Xong
      </Button>
    </div>
  );
}
