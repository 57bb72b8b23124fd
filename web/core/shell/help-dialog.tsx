import { APP_NAME, APP_VERSION } from '../identity';
import { Button, Modal } from '../ui';

const SHORTCUTS: ReadonlyArray<readonly [string, string]> = [
  ['Ctrl+S', 'Lưu nháp tài liệu đang soạn'],
  ['Ctrl+Q', 'Thoát ứng dụng (hỏi trước nếu còn thay đổi chưa lưu)'],
  ['Esc', 'Thoát chế độ phóng to vùng xem'],
];

export interface HelpDialogProps {
  open: boolean;
  onClose: () => void;
}

export function HelpDialog({ open, onClose }: HelpDialogProps) {
  return (
    <Modal open={open} title="Trợ giúp" onDismiss={onClose}>
      <dl className="kx-help__keys">
        {SHORTCUTS.map(([keys, text]) => (
          <div key={keys} className="kx-help__row">
            <dt>
              <kbd>{keys}</kbd>
            </dt>
            <dd>{text}</dd>
          </div>
        ))}
      </dl>
      <p className="kx-help__version">
        {APP_NAME} · Phiên bản {APP_VERSION}
      </p>
      {/* Escape is not the only way out: a mouse user needs a button. */}
      <div className="kx-dialog__actions">
        <Button variant="secondary" onClick={onClose}>
          Đóng
        </Button>
      </div>
    </Modal>
  );
}
