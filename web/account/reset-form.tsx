// The forgotten password in two steps: the e-mail address, then the mailed code with the new
// password. "Gửi lại mã" only goes back; the code is sent again by submitting that step.
import { useState, type FormEvent } from 'react';
import { Button } from '../core/ui';
import { AuthField, FormFailure, ModeLink } from './auth-field';
import { useFormRunner } from './form-runner';
import type { AuthMode } from './login-form';
import type { SessionManager } from './session';
import { hasErrors, validateAuthForm, type AuthFieldErrors } from './validate-auth-form';

export interface ResetFormProps {
  session: SessionManager;
  onSwitch?: (mode: AuthMode) => void;
}

export function ResetForm({ session, onSwitch }: ResetFormProps) {
  const [step, setStep] = useState<'email' | 'code'>('email');
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [errors, setErrors] = useState<AuthFieldErrors>({});
  const runner = useFormRunner();

  const sendCode = (e: FormEvent) => {
    e.preventDefault();
    const found = validateAuthForm({ email }, 'forgot');
    setErrors(found);
    if (hasErrors(found)) return;
    void runner.run(async () => {
      await session.forgot(email);
      setStep('code');
    });
  };

  const resetPassword = (e: FormEvent) => {
    e.preventDefault();
    const found = validateAuthForm({ email, code, newPassword }, 'reset');
    setErrors(found);
    if (!hasErrors(found)) void runner.run(() => session.reset(email, code, newPassword));
  };

  if (step === 'email') {
    return (
      <form className="kx-auth-form" noValidate onSubmit={sendCode}>
        <p className="kx-auth-muted">
          Nhập email đã đăng ký, chúng tôi gửi mã 6 số để đặt mật khẩu mới.
        </p>
        <AuthField
          id="forgot-email"
          label="Email"
          type="email"
          autoComplete="email"
          value={email}
          onChange={setEmail}
          error={errors.email}
        />
        <FormFailure message={runner.failure} />
        <Button type="submit" className="kx-auth-submit" disabled={runner.busy}>
          Gửi mã
        </Button>
        {onSwitch && (
          <p className="kx-auth-links">
            <ModeLink label="Quay lại đăng nhập" onClick={() => onSwitch('login')} />
          </p>
        )}
      </form>
    );
  }

  return (
    <form className="kx-auth-form" noValidate onSubmit={resetPassword}>
      <p className="kx-auth-status" role="status">
        {`Nếu ${email.trim()} có tài khoản, mã 6 số đã được gửi tới hộp thư (xem cả thư mục Spam). Mã có hiệu lực 15 phút.`}
      </p>
      <AuthField
        id="forgot-code"
        label="Mã 6 số"
        type="text"
        inputMode="numeric"
        autoComplete="one-time-code"
        value={code}
        onChange={setCode}
        error={errors.code}
      />
      <AuthField
        id="forgot-new-password"
        label="Mật khẩu mới"
        type="password"
        autoComplete="new-password"
        value={newPassword}
        onChange={setNewPassword}
        error={errors.newPassword}
      />
      <FormFailure message={runner.failure} />
      <Button type="submit" className="kx-auth-submit" disabled={runner.busy}>
        Đặt lại mật khẩu
      </Button>
      <p className="kx-auth-links">
        <ModeLink label="Gửi lại mã" onClick={() => setStep('email')} />
      </p>
    </form>
  );
}
