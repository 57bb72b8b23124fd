// The sign-in forms check their own values; lengths count UTF-16 code units and passwords are
// never trimmed.

export type AuthFormMode = 'login' | 'register' | 'forgot' | 'reset';

export interface AuthFormValues {
  email?: string;
  password?: string;
  fullName?: string;
  code?: string;
  newPassword?: string;
}

export type AuthFieldErrors = Partial<Record<keyof AuthFormValues, string>>;

export const REQUIRED = 'Không được để trống.';
const EMAIL_FORMAT = 'Email chưa đúng định dạng.';
const MAX_100 = 'Tối đa 100 ký tự.';
const PASSWORD_SHORT = 'Mật khẩu cần ít nhất 8 ký tự.';
const PASSWORD_LONG = 'Mật khẩu tối đa 128 ký tự.';
const CODE_FORMAT = 'Nhập đủ 6 chữ số trong mail.';

// \s in a JavaScript pattern is the Unicode whitespace class.
const EMAIL_PATTERN = /^[^@\s]+@[^@\s]+\.[^@\s]+$/u;
const CODE_PATTERN = /^\d{6}$/;

function passwordError(password: string): string | undefined {
  if (password.length < 8) return PASSWORD_SHORT;
  if (password.length > 128) return PASSWORD_LONG;
  return undefined;
}

export function validateAuthForm(values: AuthFormValues, mode: AuthFormMode): AuthFieldErrors {
  const errors: AuthFieldErrors = {};
  const email = (values.email ?? '').trim();
  if (email === '') errors.email = REQUIRED;
  else if (mode !== 'login' && (!EMAIL_PATTERN.test(email) || email.length > 254)) {
    errors.email = EMAIL_FORMAT;
  }
  if (mode === 'login' && (values.password ?? '') === '') errors.password = REQUIRED;
  if (mode === 'register') {
    const fullName = (values.fullName ?? '').trim();
    if (fullName === '') errors.fullName = REQUIRED;
    else if (fullName.length > 100) errors.fullName = MAX_100;
    const password = passwordError(values.password ?? '');
    if (password) errors.password = password;
  }
  if (mode === 'reset') {
    if (!CODE_PATTERN.test((values.code ?? '').trim())) errors.code = CODE_FORMAT;
    const newPassword = passwordError(values.newPassword ?? '');
    if (newPassword) errors.newPassword = newPassword;
  }
  return errors;
}

export const hasErrors = (errors: AuthFieldErrors) => Object.keys(errors).length > 0;
