import { useState } from 'react';
import type { SettingsSetAside } from '../storage/storage-adapter';
import { Button, Modal } from '../ui';

export interface SettingsSetAsideNoticeProps {
  /** What opening the settings file lost; nothing to say when absent. */
  setAside: SettingsSetAside | undefined;
}

// 31562 as "31.562", as Vietnamese writes it, without building a locale formatter at start.
const grouped = (n: number) => String(n).replace(/\B(?=(\d{3})+$)/g, '.');

function noticeTexts(setAside: SettingsSetAside): { title: string; description: string } {
  if (setAside.kind === 'unreadable') {
    return {
      title: 'Không đọc được file cài đặt',
      description:
        'File cài đặt bị hỏng nên đã được để riêng, và chương trình bắt đầu lại với cài đặt trống: cần đăng nhập lại, và các bản nháp cũ còn nằm trong file để riêng ở:',
    };
  }
  return {
    title: 'File cài đặt có ký tự không đọc được',
    description: `Có ${grouped(setAside.replaced)} ký tự trong file cài đặt không đọc được nên đã được thay bằng dấu “\uFFFD”; hãy sửa lại những chỗ có dấu này. Các bản nháp và đăng nhập vẫn giữ nguyên; file gốc, chưa sửa, được giữ lại ở:`,
  };
}

/**
 * Said after the start whose opening of the settings file lost something: the teacher finds
 * the sign-in and the history empty, or letters replaced, and must know why, and where the
 * file as it was lies. The store tells only the start that lost it.
 */
export function SettingsSetAsideNotice({ setAside }: SettingsSetAsideNoticeProps) {
  const [open, setOpen] = useState(setAside !== undefined);
  if (setAside === undefined) return null;
  const close = () => setOpen(false);
  const { title, description } = noticeTexts(setAside);
  return (
    <Modal open={open} title={title} description={description} onDismiss={close}>
      <p className="kx-dialog__path">{setAside.path}</p>
      <div className="kx-dialog__actions">
        <Button variant="primary" onClick={close}>
          Đã hiểu
        </Button>
      </div>
    </Modal>
  );
}
