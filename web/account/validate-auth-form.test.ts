import { describe, expect, it } from 'vitest';
import { validateAuthForm, type AuthFormMode, type AuthFormValues } from './validate-auth-form';

const EMAIL_254 = `${'a'.repeat(64)}@${'b'.repeat(185)}.com`;
const fine = { fullName: 'Lan', email: 'lan@example.vn', password: '12345678' };

describe('validateAuthForm', () => {
  it.each<[string, AuthFormMode, AuthFormValues, Record<string, string>]>([
    [
      'sign-in checks only that the address is there',
      'login',
      { email: 'khong-a-cong', password: 'x' },
      {},
    ],
    [
      'sign-in with nothing',
      'login',
      { email: '  ', password: '' },
      { email: 'Không được để trống.', password: 'Không được để trống.' },
    ],
    ['sign-in password of spaces is a password', 'login', { email: 'a', password: '   ' }, {}],
    [
      'registration wants a real address',
      'register',
      { ...fine, email: 'khong-a-cong' },
      { email: 'Email chưa đúng định dạng.' },
    ],
    [
      'an address without a dot after @',
      'register',
      { ...fine, email: 'lan@example' },
      { email: 'Email chưa đúng định dạng.' },
    ],
    [
      'a no-break space is white space',
      'register',
      { ...fine, email: 'lan\u00a0x@example.vn' },
      { email: 'Email chưa đúng định dạng.' },
    ],
    ['an address of 254 passes', 'register', { ...fine, email: EMAIL_254 }, {}],
    [
      'an address of 255 fails',
      'register',
      { ...fine, email: `a${EMAIL_254}` },
      { email: 'Email chưa đúng định dạng.' },
    ],
    ['the address is trimmed first', 'register', { ...fine, email: ' lan@example.vn ' }, {}],
    [
      'a password of 7',
      'register',
      { ...fine, password: '1234567' },
      { password: 'Mật khẩu cần ít nhất 8 ký tự.' },
    ],
    ['a password of 8 spaces', 'register', { ...fine, password: '        ' }, {}],
    ['a password of 128', 'register', { ...fine, password: 'x'.repeat(128) }, {}],
    [
      'a password of 129',
      'register',
      { ...fine, password: 'x'.repeat(129) },
      { password: 'Mật khẩu tối đa 128 ký tự.' },
    ],
    [
      'a name of spaces',
      'register',
      { ...fine, fullName: '   ' },
      { fullName: 'Không được để trống.' },
    ],
    ['a name of 100 after trimming', 'register', { ...fine, fullName: ` ${'ắ'.repeat(100)} ` }, {}],
    [
      'a name of 101',
      'register',
      { ...fine, fullName: 'ắ'.repeat(101) },
      { fullName: 'Tối đa 100 ký tự.' },
    ],
    [
      'forgot wants a real address',
      'forgot',
      { email: 'lan@' },
      { email: 'Email chưa đúng định dạng.' },
    ],
    [
      'reset code with spaces around',
      'reset',
      { email: 'a@b.vn', code: ' 123456 ', newPassword: '12345678' },
      {},
    ],
    [
      'reset code of 5',
      'reset',
      { email: 'a@b.vn', code: '12345', newPassword: '12345678' },
      { code: 'Nhập đủ 6 chữ số trong mail.' },
    ],
    [
      'reset code of 7',
      'reset',
      { email: 'a@b.vn', code: '1234567', newPassword: '12345678' },
      { code: 'Nhập đủ 6 chữ số trong mail.' },
    ],
    [
      'reset code with a letter',
      'reset',
      { email: 'a@b.vn', code: '12345a', newPassword: '12345678' },
      { code: 'Nhập đủ 6 chữ số trong mail.' },
    ],
    [
      'reset code of other digits',
      'reset',
      { email: 'a@b.vn', code: '١٢٣٤٥٦', newPassword: '12345678' },
      { code: 'Nhập đủ 6 chữ số trong mail.' },
    ],
    [
      'a new password of 7 and no address',
      'reset',
      { email: '', code: '123456', newPassword: '1234567' },
      { email: 'Không được để trống.', newPassword: 'Mật khẩu cần ít nhất 8 ký tự.' },
    ],
    [
      'a new password of 129',
      'reset',
      { email: 'a@b.vn', code: '123456', newPassword: 'x'.repeat(129) },
      { newPassword: 'Mật khẩu tối đa 128 ký tự.' },
    ],
  ])('%s', (_, mode, values, errors) => {
    expect(validateAuthForm(values, mode)).toEqual(errors);
  });
});
