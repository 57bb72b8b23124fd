import { useId, useState } from 'react';
import { GraduationCap } from 'lucide-react';
import { LoginForm, type AuthMode } from './login-form';
import { RegisterForm } from './register-form';
import { ResetForm } from './reset-form';
import type { SessionManager } from './session';
import './account.css';

const TITLES: Record<AuthMode, string> = {
  login: 'Đăng nhập Tavira AI',
  register: 'Tạo tài khoản',
  forgot: 'Quên mật khẩu',
};

/** The sign-in screen; it starts in "login" each time it is shown anew. */
export function AuthScreen({ session }: { session: SessionManager }) {
  const [mode, setMode] = useState<AuthMode>('login');
  const titleId = useId();
  return (
    <div className="kx-auth-screen">
      <section className="kx-auth-panel" aria-labelledby={titleId}>
        <span className="kx-auth-icon" aria-hidden="true">
          <GraduationCap />
        </span>
        <h1 id={titleId} className="kx-auth-title">
          {TITLES[mode]}
        </h1>
        {/* Each mode's form starts empty: switching drops the values of the one before. */}
        {mode === 'login' && <LoginForm key="login" session={session} onSwitch={setMode} />}
        {mode === 'register' && <RegisterForm session={session} onSwitch={setMode} />}
        {mode === 'forgot' && <ResetForm session={session} onSwitch={setMode} />}
      </section>
    </div>
  );
}
