import { useId, type ReactNode } from 'react';
import { Save } from 'lucide-react';
import { Button } from '../core/ui';

export interface ExportButtonSpec {
  id: string;
  label: string;
  /** The button's accessible name, e.g. "Xuất đề (.docx)". */
  name: string;
  icon: ReactNode;
  /** Tooltip while the button may run. */
  tooltip: string;
  /** Why the button is disabled; null when it may run. */
  blocked: string | null;
  onRun: () => void;
}

export interface ExamToolbarProps {
  dirty: boolean;
  savedThisVisit: boolean;
  canSave: boolean;
  saving: boolean;
  onSave: () => void;
  exporting: boolean;
  exports: readonly ExportButtonSpec[];
}

/** "Thao tác tài liệu": the save state, "Lưu nháp" and the three exports. */
export function ExamToolbar(props: ExamToolbarProps) {
  const { dirty, savedThisVisit, canSave, saving, onSave, exporting, exports } = props;
  return (
    <div className="kx-exam-toolbar" role="toolbar" aria-label="Thao tác tài liệu">
      <span
        className={
          dirty
            ? 'kx-exam-toolbar__status kx-text-warning'
            : 'kx-exam-toolbar__status kx-text-success'
        }
        role="status"
        aria-live="polite"
      >
        {dirty ? 'Có thay đổi chưa lưu' : savedThisVisit ? 'Đã lưu nháp.' : ''}
      </span>
      <Button
        variant="secondary"
        size="sm"
        onClick={onSave}
        disabled={!canSave || saving}
        aria-busy={saving || undefined}
        title="Lưu nháp (Ctrl+S)"
      >
        <Save aria-hidden="true" />
        Lưu nháp
      </Button>
      {exports.map((spec) => (
        <ExportButton key={spec.id} spec={spec} exporting={exporting} />
      ))}
    </div>
  );
}

function ExportButton({ spec, exporting }: { spec: ExportButtonSpec; exporting: boolean }) {
  const reasonId = useId();
  const blocked = spec.blocked;
  return (
    <>
      <Button
        size="sm"
        variant={spec.id === 'matrix' ? 'primary' : 'secondary'}
        aria-label={spec.name}
        title={blocked ?? spec.tooltip}
        disabled={blocked !== null || exporting}
        aria-busy={exporting || undefined}
        aria-describedby={blocked !== null ? reasonId : undefined}
        onClick={spec.onRun}
      >
        {spec.icon}
        {spec.label}
      </Button>
      {blocked !== null && (
        <span id={reasonId} hidden>
          {blocked}
        </span>
      )}
    </>
  );
}
