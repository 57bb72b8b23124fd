import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { Button } from '../core/ui';
import { AuthField, FormFailure, ModeLink } from './auth-field';
import { useFormRunner } from './form-runner';
import type { AuthProviders } from './records';
import type { SessionManager } from './session';
import { hasErrors, validateAuthForm, type AuthFieldErrors } from './validate-auth-form';

export type AuthMode = 'login' | 'register' | 'forgot';

export interface LoginFormProps {
  session: SessionManager;
  /** Without it the form shows no links (the re-login dialog). */
  onSwitch?: (mode: AuthMode) => void;
  defaultEmail?: string;
  emailReadOnly?: boolean;
  notice?: ReactNode;
}

export function LoginForm({
  session,
  onSwitch,
  defaultEmail = '',
  emailReadOnly = false,
  notice,
}: LoginFormProps) {
  const [email, setEmail] = useState(defaultEmail);
  const [password, setPassword] = useState('');
  const [errors, setErrors] = useState<AuthFieldErrors>({});
  const [providers, setProviders] = useState<AuthProviders | null>(null);
  const [googleWaiting, setGoogleWaiting] = useState(false);
  const runner = useFormRunner();

  useEffect(() => {
    let live = true;
    void session.providers().then((p) => {
      if (live) setProviders(p);
    });
    return () => {
      live = false;
    };
  }, [session]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const found = validateAuthForm({ email, password }, 'login');
    setErrors(found);
    if (!hasErrors(found)) void runner.run(() => session.login(email, password));
  };

  const signInWithGoogle = () => {
    if (runner.busy) return;
    setGoogleWaiting(true);
    void runner.run(() => session.loginGoogle()).finally(() => setGoogleWaiting(false));
  };

  return (
    <form className="kx-auth-form" noValidate onSubmit={submit}>
      {notice}
      <AuthField
        id="login-email"
        label="Email"
        type="email"
        autoComplete="email"
        value={email}
        onChange={setEmail}
        error={errors.email}
        readOnly={emailReadOnly}
      />
      <AuthField
        id="login-password"
        label="Mật khẩu"
        type="password"
        autoComplete="current-password"
        value={password}
        onChange={setPassword}
        error={errors.password}
      />
      <FormFailure message={runner.failure} />
      <Button type="submit" className="kx-auth-submit" disabled={runner.busy}>
        Đăng nhập
      </Button>
      {providers?.google === true && !googleWaiting && (
        <Button
          variant="secondary"
          className="kx-auth-submit"
          disabled={runner.busy}
          onClick={signInWithGoogle}
        >
          Đăng nhập với Google
        </Button>
      )}
      {googleWaiting && (
        <p className="kx-auth-waiting" role="status">
          <span>Đang chờ đăng nhập trong trình duyệt…</span>
          <Button variant="ghost" size="sm" onClick={() => void session.cancelGoogle()}>
            Huỷ
          </Button>
        </p>
      )}
      {onSwitch && (
        <p className="kx-auth-links">
          <ModeLink label="Tạo tài khoản" onClick={() => onSwitch('register')} />
          {providers?.passwordReset !== false && (
            <ModeLink label="Quên mật khẩu?" onClick={() => onSwitch('forgot')} />
          )}
        </p>
      )}
    </form>
  );
}
