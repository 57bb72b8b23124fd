// The teacher's view of the account: name and e-mail, plan and today's quota, sign-out and
// deletion. Each opening starts afresh and asks the service once.
import { useEffect, useState, type FormEvent } from 'react';
import { anyDirty } from '../core/unsaved/dirty-sources';
import { Button, ConfirmDialog, Modal } from '../core/ui';
import { AuthField, FormFailure } from './auth-field';
import { failureMessage } from './form-runner';
import type { AccountInfo } from './records';
import type { SessionManager } from './session';
import { useSession } from './use-session';
import './account.css';

export interface AccountDialogProps {
  session: SessionManager;
  open: boolean;
  onClose: () => void;
}

export function AccountDialog({ session, open, onClose }: AccountDialogProps) {
  // Nothing is held while closed: the body and everything typed in it go with it.
  return open ? <OpenAccountDialog session={session} onClose={onClose} /> : null;
}

function OpenAccountDialog({ session, onClose }: Omit<AccountDialogProps, 'open'>) {
  const state = useSession(session);
  const [info, setInfo] = useState<AccountInfo | null>(null);
  const [meFailure, setMeFailure] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [confirmingSignOut, setConfirmingSignOut] = useState(false);

  useEffect(() => {
    let live = true;
    session.me().then(
      (answer) => {
        if (live) setInfo(answer);
      },
      (failure: unknown) => {
        if (live) setMeFailure(failureMessage(failure));
      },
    );
    return () => {
      live = false;
    };
  }, [session]);

  const user = info?.user ?? state.user;

  const signOut = () => {
    onClose();
    void session.logout();
  };

  return (
    <>
      <Modal open={!deleting} title="Tài khoản" onDismiss={onClose}>
        {user && (
          <dl className="kx-account__facts">
            <dt>Họ tên</dt>
            <dd>{user.fullName}</dd>
            <dt>Email</dt>
            <dd>{user.email}</dd>
          </dl>
        )}
        {info && (
          <div className="kx-account__quota">
            <p>Gói: {info.user.plan}</p>
            <p>
              Giáo án hôm nay: {info.quota.lessonPlans.used}/{info.quota.lessonPlans.limit}
            </p>
            <p>
              Đề kiểm tra hôm nay: {info.quota.exams.used}/{info.quota.exams.limit}
            </p>
          </div>
        )}
        <FormFailure message={meFailure && `Không tải được hạn mức: ${meFailure}`} />
        <div className="kx-account__actions">
          <Button variant="ghost" className="kx-account__delete" onClick={() => setDeleting(true)}>
            Xoá tài khoản
          </Button>
          <div className="kx-account__actions-end">
            <Button variant="secondary" onClick={onClose}>
              Đóng
            </Button>
            <Button onClick={() => (anyDirty() ? setConfirmingSignOut(true) : signOut())}>
              Đăng xuất
            </Button>
          </div>
        </div>
      </Modal>
      <ConfirmDialog
        open={confirmingSignOut}
        title="Đăng xuất khi chưa lưu?"
        description="Thầy cô đang có thay đổi chưa lưu. Đăng xuất bây giờ, các thay đổi này sẽ mất."
        cancelLabel="Ở lại"
        confirmLabel="Đăng xuất không lưu"
        onCancel={() => setConfirmingSignOut(false)}
        onConfirm={signOut}
      />
      {deleting && (
        <DeleteAccountDialog
          session={session}
          // Without a known user the password is asked, as for most accounts.
          hasPassword={user?.hasPassword ?? true}
          onCancel={() => setDeleting(false)}
          onDeleted={onClose}
        />
      )}
    </>
  );
}

interface DeleteAccountDialogProps {
  session: SessionManager;
  hasPassword: boolean;
  onCancel: () => void;
  onDeleted: () => void;
}

function DeleteAccountDialog({
  session,
  hasPassword,
  onCancel,
  onDeleted,
}: DeleteAccountDialogProps) {
  const [text, setText] = useState('');
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (running || text === '') return;
    setRunning(true);
    setFailure(null);
    // Sent as typed: the service compares it, not the page.
    const body = hasPassword ? { password: text } : { confirmEmail: text };
    try {
      await session.deleteAccount(body);
    } catch (refused) {
      setFailure(failureMessage(refused));
      setRunning(false);
      return;
    }
    onDeleted();
  };

  return (
    <Modal
      open
      title="Xoá tài khoản vĩnh viễn?"
      description="Tài khoản và phiên đăng nhập bị xoá trên máy chủ. Giáo án, đề đã lưu trên máy này vẫn còn."
      // Kept until the request ends, so that its failure or its sign-out is seen here.
      dismissible={!running}
      onDismiss={onCancel}
    >
      <form className="kx-auth-form" noValidate onSubmit={(e) => void submit(e)}>
        {hasPassword ? (
          <AuthField
            id="delete-confirm"
            label="Mật khẩu để xác nhận"
            type="password"
            autoComplete="current-password"
            value={text}
            onChange={setText}
          />
        ) : (
          <AuthField
            id="delete-confirm"
            label="Gõ lại email để xác nhận"
            type="email"
            autoComplete="off"
            value={text}
            onChange={setText}
          />
        )}
        <FormFailure message={failure} />
        <div className="kx-dialog__actions">
          <Button variant="secondary" onClick={onCancel} disabled={running}>
            Hủy
          </Button>
          <Button type="submit" variant="danger" disabled={running || text === ''}>
            Xoá vĩnh viễn
          </Button>
        </div>
      </form>
    </Modal>
  );
}
