// What the window shows for the session: a busy line while the stored sign-in is read, the
// sign-in screen while nobody is signed in, and otherwise the application, which stays
// mounted under a re-login dialog when the service has refused the session.
import { useEffect, type ReactNode } from 'react';
import { BusyLine } from '../core/app/busy-line';
import { Button, Modal } from '../core/ui';
import { AuthScreen } from './auth-screen';
import { LoginForm } from './login-form';
import type { SessionManager } from './session';
import { useSession } from './use-session';
import './account.css';

export const EXPIRED_NOTICE =
  'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại — phần đang soạn vẫn được giữ.';

export interface AuthGateProps {
  session: SessionManager;
  children: ReactNode;
}

export function AuthGate({ session, children }: AuthGateProps) {
  const state = useSession(session);

  useEffect(() => {
    if (state.status === 'loading') void session.init();
  }, [session, state.status]);

  if (state.status === 'loading') return <BusyLine text="Đang mở…" />;
  if (state.status === 'signedOut' && !state.expired) return <AuthScreen session={session} />;
  const lastEmail = state.user?.email ?? '';
  return (
    <>
      {children}
      <Modal open={state.status === 'signedOut'} title="Đăng nhập lại" dismissible={false}>
        <LoginForm
          session={session}
          defaultEmail={lastEmail}
          emailReadOnly={lastEmail !== ''}
          notice={
            <p className="kx-auth-alert kx-auth-alert--warning" role="alert">
              {EXPIRED_NOTICE}
            </p>
          }
        />
        <Button variant="ghost" className="kx-auth-leave" onClick={() => void session.logout()}>
          Đăng xuất (bỏ phần chưa lưu)
        </Button>
      </Modal>
    </>
  );
}
