import { useState, type FormEvent } from 'react';
import { Button } from '../core/ui';
import { AuthField, FormFailure, ModeLink } from './auth-field';
import { useFormRunner } from './form-runner';
import type { AuthMode } from './login-form';
import type { SessionManager } from './session';
import { hasErrors, validateAuthForm, type AuthFieldErrors } from './validate-auth-form';

export interface RegisterFormProps {
  session: SessionManager;
  onSwitch?: (mode: AuthMode) => void;
}

export function RegisterForm({ session, onSwitch }: RegisterFormProps) {
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [errors, setErrors] = useState<AuthFieldErrors>({});
  const runner = useFormRunner();

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const found = validateAuthForm({ fullName, email, password }, 'register');
    setErrors(found);
    if (!hasErrors(found)) void runner.run(() => session.register(email, password, fullName));
  };

  return (
    <form className="kx-auth-form" noValidate onSubmit={submit}>
      <AuthField
        id="reg-name"
        label="Họ và tên"
        type="text"
        autoComplete="name"
        value={fullName}
        onChange={setFullName}
        error={errors.fullName}
      />
      <AuthField
        id="reg-email"
        label="Email"
        type="email"
        autoComplete="email"
        value={email}
        onChange={setEmail}
        error={errors.email}
      />
      <AuthField
        id="reg-password"
        label="Mật khẩu"
        type="password"
        autoComplete="new-password"
        value={password}
        onChange={setPassword}
        error={errors.password}
      />
      <FormFailure message={runner.failure} />
      <Button type="submit" className="kx-auth-submit" disabled={runner.busy}>
        Đăng ký
      </Button>
      {onSwitch && (
        <p className="kx-auth-links">
          <ModeLink label="Đã có tài khoản? Đăng nhập" onClick={() => onSwitch('login')} />
        </p>
      )}
    </form>
  );
}
