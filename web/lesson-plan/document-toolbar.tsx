// The toolbar above the A4 page: status, zoom, focus mode, save and export.
import { FileDown, Save } from 'lucide-react';
import { Button } from '../core/ui';
import { FocusToggle } from './preview/focus-toggle';
import { ZoomControls, type ZoomControlsProps } from './preview/preview-zoom';

export const EXPORT_LABEL = 'Xuất & Mở trong Word';
export const EXPORT_NAME = 'Xuất & Mở trong Word (.docx)';
export const EXPORT_TOOLTIP = 'Xuất file Word đúng thể thức rồi mở bằng Word';

export interface DocumentToolbarProps {
  hasRequest: boolean;
  /** "Chưa có nội dung" or "Định dạng A4 · N từ". */
  wordLine: string;
  dirty: boolean;
  savedNotice: boolean;
  zoom: ZoomControlsProps;
  canSave: boolean;
  saving: boolean;
  onSave: () => void;
  exportBlockReason: string | null;
  exporting: boolean;
  onExport: () => void;
}

export function DocumentToolbar(p: DocumentToolbarProps) {
  const saveNote = p.dirty ? (
    <span className="kx-lp-status__dirty">Có thay đổi chưa lưu</span>
  ) : p.savedNotice ? (
    <span className="kx-lp-status__saved">Đã lưu nháp.</span>
  ) : null;
  return (
    <div className="kx-lp-toolbar kx-no-print" role="toolbar" aria-label="Thao tác tài liệu">
      <div className="kx-lp-status">
        <span className="kx-lp-status__dot" data-active={p.hasRequest ? 'true' : 'false'} />
        <div className="kx-lp-status__lines">
          <p className="kx-lp-status__words">{p.wordLine}</p>
          <p className="kx-lp-status__save" aria-live="polite">
            {saveNote}
          </p>
        </div>
      </div>
      <div className="kx-lp-toolbar__zoom">
        <ZoomControls {...p.zoom} />
      </div>
      <FocusToggle />
      <Button
        variant="secondary"
        size="sm"
        disabled={!p.canSave || p.saving}
        aria-busy={p.saving ? true : undefined}
        title={p.canSave ? 'Lưu nháp (Ctrl+S)' : 'Khởi tạo giáo án để lưu'}
        onClick={p.onSave}
      >
        <Save aria-hidden="true" />
        Lưu nháp
      </Button>
      <Button
        size="sm"
        disabled={p.exportBlockReason !== null || p.exporting}
        aria-busy={p.exporting ? true : undefined}
        aria-label={EXPORT_NAME}
        aria-describedby={p.exportBlockReason !== null ? 'lp-export-reason' : undefined}
        title={p.exportBlockReason ?? EXPORT_TOOLTIP}
        onClick={p.onExport}
      >
        <FileDown aria-hidden="true" />
        {EXPORT_LABEL}
      </Button>
      {p.exportBlockReason !== null && (
        <span id="lp-export-reason" className="sr-only">
          {p.exportBlockReason}
        </span>
      )}
    </div>
  );
}
