import { useState } from 'react';
import { Button, Modal } from '../ui';

export interface SettingsSetAsideNoticeProps {
  /** Where the unreadable settings file was moved; nothing to say when absent. */
  copy: string | undefined;
}

/**
 * Said once after start when the settings file could not be read: the teacher finds the
 * sign-in and the history empty and must know why, and where the old file went.
 */
export function SettingsSetAsideNotice({ copy }: SettingsSetAsideNoticeProps) {
  const [open, setOpen] = useState(copy !== undefined);
  if (copy === undefined) return null;
  const close = () => setOpen(false);
  return (
    <Modal
      open={open}
      title="Không đọc được file cài đặt"
      description="File cài đặt bị hỏng nên đã được để riêng, và chương trình bắt đầu lại với cài đặt trống: cần đăng nhập lại, và các bản nháp cũ còn nằm trong file để riêng ở:"
      onDismiss={close}
    >
      <p className="kx-dialog__path">{copy}</p>
      <div className="kx-dialog__actions">
        <Button variant="primary" onClick={close}>
          Đã hiểu
        </Button>
      </div>
    </Modal>
  );
}
