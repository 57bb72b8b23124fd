import { afterEach, describe, expect, test, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { AppError } from '../core/errors';
import { AuthGate } from './auth-gate';
import type { GoogleSignIn } from './google-sign-in';
import { tokensFromReply, type Tokens } from './records';
import type { SessionManager } from './session';
import { sessionOver, stubApi } from './testing/stub-api';

afterEach(cleanup);

function Work() {
  const [text, setText] = useState('');
  return <input aria-label="Bản nháp" value={text} onChange={(e) => setText(e.target.value)} />;
}

function showGate(session: SessionManager) {
  return render(
    <AuthGate session={session}>
      <Work />
    </AuthGate>,
  );
}

const heading = (name: string) => screen.findByRole('heading', { level: 1, name });
const field = (label: string) => screen.getByLabelText(label);

describe('sign-in screen', () => {
  test('loading shows the busy line and runs init; then the sign-in screen', async () => {
    const { session } = sessionOver(stubApi());
    showGate(session);
    expect(screen.getByRole('status')).toHaveTextContent('Đang mở…');
    expect(await heading('Đăng nhập Tavira AI')).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Đăng nhập Tavira AI' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Bản nháp')).toBeNull();
  });

  test('errors show under their fields on submit only; a service refusal keeps the values', async () => {
    const user = userEvent.setup();
    const login = vi.fn(async () => {
      throw new AppError('INVALID_CREDENTIALS', 'máy chủ trả 401 INVALID_CREDENTIALS');
    });
    const { session } = sessionOver(stubApi({ login }));
    showGate(session);
    await heading('Đăng nhập Tavira AI');
    await user.click(screen.getByRole('button', { name: 'Đăng nhập' }));
    const email = field('Email');
    expect(email).toHaveAttribute('aria-invalid', 'true');
    expect(email).toHaveAccessibleDescription('Không được để trống.');
    expect(document.getElementById('login-password-error')).toHaveTextContent(
      'Không được để trống.',
    );
    // Typing does not clear an error; the next submit does.
    await user.type(email, 'lan@example.vn');
    expect(email).toHaveAttribute('aria-invalid', 'true');
    await user.type(field('Mật khẩu'), 'sai-mat-khau');
    await user.click(screen.getByRole('button', { name: 'Đăng nhập' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Email hoặc mật khẩu không đúng.');
    expect(email).not.toHaveAttribute('aria-invalid');
    expect(email).toHaveValue('lan@example.vn');
    expect(field('Mật khẩu')).toHaveValue('sai-mat-khau');
    expect(login).toHaveBeenCalledWith({ email: 'lan@example.vn', password: 'sai-mat-khau' });
  });

  test('a sign-in reply of the wrong shape reads as an invalid service reply', async () => {
    const user = userEvent.setup();
    const login = vi.fn(async () => tokensFromReply({ accessToken: 'a' }));
    const { session } = sessionOver(stubApi({ login }));
    showGate(session);
    await heading('Đăng nhập Tavira AI');
    await user.type(field('Email'), 'lan@example.vn');
    await user.type(field('Mật khẩu'), 'matkhau123');
    await user.click(screen.getByRole('button', { name: 'Đăng nhập' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Máy chủ trả về dữ liệu không hợp lệ. Thử lại sau ít phút.',
    );
    expect(screen.getByRole('alert')).not.toHaveTextContent(/soạn/);
    expect(session.getState().status).toBe('signedOut');
  });

  test('pressing submit twice quickly sends one request', async () => {
    const user = userEvent.setup();
    let release = () => {};
    const api = stubApi();
    const demoLogin = api.login;
    api.login = vi.fn(
      (input: { email: string; password: string }) =>
        new Promise<Tokens>((resolve) => {
          release = () => resolve(demoLogin(input));
        }),
    );
    const { session } = sessionOver(api);
    showGate(session);
    await heading('Đăng nhập Tavira AI');
    await user.type(field('Email'), 'lan@example.vn');
    await user.type(field('Mật khẩu'), 'x');
    const submit = screen.getByRole('button', { name: 'Đăng nhập' });
    await user.click(submit);
    await user.keyboard('{Enter}');
    expect(submit).toBeDisabled();
    act(() => release());
    expect(await screen.findByLabelText('Bản nháp')).toBeInTheDocument();
    expect(api.login).toHaveBeenCalledTimes(1);
  });

  test('an answer without a known code shows the generation sentence', async () => {
    const user = userEvent.setup();
    const login = vi.fn(async () => {
      throw new AppError('GENERATION_FAILED', 'máy chủ trả 500');
    });
    const { session } = sessionOver(stubApi({ login }));
    showGate(session);
    await heading('Đăng nhập Tavira AI');
    await user.type(field('Email'), 'a');
    await user.type(field('Mật khẩu'), 'b');
    await user.click(screen.getByRole('button', { name: 'Đăng nhập' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Không soạn được phần này. Bấm Thử lại.',
    );
  });

  test('the links switch the mode and every form starts empty', async () => {
    const user = userEvent.setup();
    const { session } = sessionOver(stubApi());
    showGate(session);
    await heading('Đăng nhập Tavira AI');
    await user.type(field('Email'), 'lan@example.vn');
    await user.click(screen.getByRole('link', { name: 'Tạo tài khoản' }));
    await heading('Tạo tài khoản');
    expect(field('Họ và tên')).toHaveAttribute('autocomplete', 'name');
    expect(field('Mật khẩu')).toHaveAttribute('autocomplete', 'new-password');
    expect(field('Email')).toHaveValue('');
    await user.click(screen.getByRole('link', { name: 'Đã có tài khoản? Đăng nhập' }));
    await heading('Đăng nhập Tavira AI');
    expect(field('Email')).toHaveValue('');
    expect(field('Mật khẩu')).toHaveAttribute('autocomplete', 'current-password');
  });

  test('while the providers are unknown "Quên mật khẩu?" shows; a failed fetch hides it and Google', async () => {
    let fail = (_: unknown) => {};
    const providers = vi.fn(() => new Promise<never>((_, reject) => (fail = reject)));
    const { session } = sessionOver(stubApi({ providers }));
    showGate(session);
    const link = await screen.findByRole('link', { name: 'Quên mật khẩu?' });
    act(() => fail(new AppError('NETWORK_ERROR', 'không gọi được máy chủ')));
    await waitFor(() => expect(link).not.toBeInTheDocument());
    expect(screen.queryByRole('button', { name: 'Đăng nhập với Google' })).toBeNull();
  });

  test('Google: waiting line with "Huỷ"; cancelling ends with the Google sentence', async () => {
    const user = userEvent.setup();
    let refuse = (_: unknown) => {};
    const google: GoogleSignIn = {
      signIn: vi.fn(() => new Promise<never>((_, reject) => (refuse = reject))),
      cancel: vi.fn(async () =>
        refuse(new AppError('GOOGLE_AUTH_FAILED', 'người dùng đã huỷ đăng nhập Google')),
      ),
    };
    const api = stubApi({
      providers: async () => ({
        password: true,
        google: true,
        passwordReset: true,
        googleClientId: 'cid',
      }),
    });
    const { session } = sessionOver(api, google);
    showGate(session);
    await user.click(await screen.findByRole('button', { name: 'Đăng nhập với Google' }));
    expect(screen.getByRole('status')).toHaveTextContent('Đang chờ đăng nhập trong trình duyệt…');
    expect(screen.queryByRole('button', { name: 'Đăng nhập với Google' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Đăng nhập' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Huỷ' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Chưa hoàn tất đăng nhập Google. Thử lại.',
    );
    expect(screen.getByRole('button', { name: 'Đăng nhập với Google' })).toBeEnabled();
    expect(google.signIn).toHaveBeenCalledWith('cid');
  });

  test('the forgotten password in two steps, then signed in', async () => {
    const user = userEvent.setup();
    const forgot = vi.fn(async () => {});
    const reset = vi.fn(async (input: { email: string }) =>
      stubApi().login({ email: input.email, password: '' }),
    );
    const providers = async () => ({
      password: true,
      google: false,
      passwordReset: true,
      googleClientId: null,
    });
    const { session } = sessionOver(stubApi({ forgot, reset, providers }));
    showGate(session);
    await session.providers();
    await user.click(await screen.findByRole('link', { name: 'Quên mật khẩu?' }));
    await heading('Quên mật khẩu');
    expect(
      screen.getByText('Nhập email đã đăng ký, chúng tôi gửi mã 6 số để đặt mật khẩu mới.'),
    ).toBeInTheDocument();
    await user.type(field('Email'), ' lan@example ');
    await user.click(screen.getByRole('button', { name: 'Gửi mã' }));
    expect(field('Email')).toHaveAccessibleDescription('Email chưa đúng định dạng.');
    await user.clear(field('Email'));
    await user.type(field('Email'), 'lan@example.vn');
    await user.click(screen.getByRole('button', { name: 'Gửi mã' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Nếu lan@example.vn có tài khoản, mã 6 số đã được gửi tới hộp thư (xem cả thư mục Spam). Mã có hiệu lực 15 phút.',
    );
    expect(forgot).toHaveBeenCalledWith('lan@example.vn');
    expect(field('Mã 6 số')).toHaveAttribute('inputmode', 'numeric');
    expect(field('Mã 6 số')).toHaveAttribute('autocomplete', 'one-time-code');
    // "Gửi lại mã" goes back with the values kept, and sends nothing by itself.
    await user.click(screen.getByRole('link', { name: 'Gửi lại mã' }));
    expect(field('Email')).toHaveValue('lan@example.vn');
    expect(forgot).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Gửi mã' }));
    await user.type(await screen.findByLabelText('Mã 6 số'), '12345');
    await user.type(field('Mật khẩu mới'), 'mật khẩu mới');
    await user.click(screen.getByRole('button', { name: 'Đặt lại mật khẩu' }));
    expect(field('Mã 6 số')).toHaveAccessibleDescription('Nhập đủ 6 chữ số trong mail.');
    await user.type(field('Mã 6 số'), '6');
    await user.click(screen.getByRole('button', { name: 'Đặt lại mật khẩu' }));
    expect(await screen.findByLabelText('Bản nháp')).toBeInTheDocument();
    expect(reset).toHaveBeenCalledWith({
      email: 'lan@example.vn',
      code: '123456',
      newPassword: 'mật khẩu mới',
    });
  });
});

describe('re-login dialog', () => {
  async function expiredWithWork() {
    const user = userEvent.setup();
    const api = stubApi();
    const { session } = sessionOver(api);
    await session.init();
    await session.login('lan@example.vn', 'x');
    showGate(session);
    await user.type(screen.getByLabelText('Bản nháp'), 'phần đang soạn');
    act(() => session.expire());
    const dialog = await screen.findByRole('dialog', { name: 'Đăng nhập lại' });
    return { user, api, session, dialog };
  }

  test('cannot be dismissed, keeps the page as it was, and a re-login closes it', async () => {
    const { user, dialog } = await expiredWithWork();
    const d = within(dialog);
    expect(d.getByRole('alert')).toHaveTextContent(
      'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại — phần đang soạn vẫn được giữ.',
    );
    expect(dialog).not.toHaveAttribute('aria-describedby');
    expect(d.getByLabelText('Email')).toHaveValue('lan@example.vn');
    expect(d.getByLabelText('Email')).toHaveAttribute('readonly');
    expect(d.queryByRole('link')).toBeNull();
    await user.keyboard('{Escape}');
    await user.click(document.querySelector('.kx-overlay')!);
    expect(screen.getByRole('dialog', { name: 'Đăng nhập lại' })).toBeInTheDocument();
    await user.type(d.getByLabelText('Mật khẩu'), 'x');
    await user.click(d.getByRole('button', { name: 'Đăng nhập' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByLabelText('Bản nháp')).toHaveValue('phần đang soạn');
  });

  test('another account is not taken; the way out leads to the sign-in screen with empty forms', async () => {
    const { user, api, dialog } = await expiredWithWork();
    api.login = vi.fn(async () => ({
      ...(await stubApi().login({ email: 'khac@example.vn', password: '' })),
      user: {
        id: 'other',
        email: 'khac@example.vn',
        fullName: 'Khác',
        plan: 'free',
        hasPassword: true,
        hasGoogle: true,
      },
    }));
    const d = within(dialog);
    await user.type(d.getByLabelText('Mật khẩu'), 'x');
    await user.click(d.getByRole('button', { name: 'Đăng nhập' }));
    expect(await d.findByText(/Đây là một tài khoản khác/)).toHaveAttribute('role', 'alert');
    expect(screen.getByRole('dialog', { name: 'Đăng nhập lại' })).toBeInTheDocument();
    await user.click(d.getByRole('button', { name: 'Đăng xuất (bỏ phần chưa lưu)' }));
    await heading('Đăng nhập Tavira AI');
    expect(screen.queryByLabelText('Bản nháp')).toBeNull();
    expect(field('Email')).toHaveValue('');
    expect(field('Mật khẩu')).toHaveValue('');
  });
});
