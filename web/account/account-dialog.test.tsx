import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { AppError } from '../core/errors';
import { reset as resetDirty, setDirty } from '../core/unsaved/dirty-sources';
import { AccountDialog } from './account-dialog';
import type { AuthApi } from './auth-api';
import { accountInfoFromReply, type AccountInfo } from './records';
import type { SessionManager } from './session';
import { sessionOver, stubApi } from './testing/stub-api';

beforeEach(resetDirty);
afterEach(cleanup);

const info = (over: Partial<AccountInfo['user']> = {}): AccountInfo => ({
  user: {
    id: 'demo',
    email: 'lan@example.vn',
    fullName: 'Nguyễn Thị Lan',
    plan: 'Gói trường',
    hasPassword: true,
    hasGoogle: false,
    ...over,
  },
  quota: {
    lessonPlans: { used: 3, limit: 50 },
    exams: { used: 1, limit: 20 },
    sectionRequests: { used: 40, limit: 2000 },
    resetAt: '2026-03-01T17:00:00.000Z',
  },
});

function Host({ session }: { session: SessionManager }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>Mở tài khoản</button>
      <AccountDialog session={session} open={open} onClose={() => setOpen(false)} />
    </>
  );
}

async function openWith(over: Partial<AuthApi>) {
  const user = userEvent.setup();
  const api = stubApi(over);
  const { session } = sessionOver(api);
  await session.init();
  await session.login('lan@example.vn', 'x');
  render(<Host session={session} />);
  const dialog = await screen.findByRole('dialog', { name: 'Tài khoản' });
  return { user, api, session, dialog };
}

describe('account dialog', () => {
  test('shows the account, the plan and today’s quota as the service sent them', async () => {
    const { dialog } = await openWith({ me: async () => info() });
    const d = within(dialog);
    expect(await d.findByText('Gói: Gói trường')).toBeInTheDocument();
    expect(d.getByText('Giáo án hôm nay: 3/50')).toBeInTheDocument();
    expect(d.getByText('Đề kiểm tra hôm nay: 1/20')).toBeInTheDocument();
    expect(d.getByText('Họ tên').nextElementSibling).toHaveTextContent('Nguyễn Thị Lan');
    expect(d.getByText('Email').nextElementSibling).toHaveTextContent('lan@example.vn');
  });

  test('an account reply of the wrong shape reads as an invalid service reply', async () => {
    const { dialog } = await openWith({
      me: async () => accountInfoFromReply({ user: info().user, quota: {} }),
    });
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'Không tải được hạn mức: Máy chủ trả về dữ liệu không hợp lệ. Thử lại sau ít phút.',
    );
  });

  test('a failing me shows the failure line, names the user from the session, buttons work', async () => {
    const { user, dialog, session } = await openWith({
      me: async () => {
        throw new AppError('NETWORK_ERROR', 'không gọi được máy chủ');
      },
    });
    const d = within(dialog);
    expect(await d.findByRole('alert')).toHaveTextContent(
      'Không tải được hạn mức: Không kết nối được máy chủ. Kiểm tra mạng rồi bấm Thử lại.',
    );
    expect(d.getByText('lan@example.vn')).toBeInTheDocument();
    expect(d.queryByText(/^Gói:/)).toBeNull();
    await user.click(d.getByRole('button', { name: 'Đăng xuất' }));
    await waitFor(() => expect(session.getState().status).toBe('signedOut'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('closing before me answers and opening again asks again; the late answer is dropped', async () => {
    const answers: Array<(i: AccountInfo) => void> = [];
    const { user } = await openWith({
      me: () => new Promise<AccountInfo>((resolve) => answers.push(resolve)),
    });
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Mở tài khoản' }));
    await screen.findByRole('dialog', { name: 'Tài khoản' });
    await waitFor(() => expect(answers).toHaveLength(2));
    act(() => answers[0](info({ plan: 'cũ' })));
    act(() => answers[1](info({ plan: 'mới' })));
    expect(await screen.findByText('Gói: mới')).toBeInTheDocument();
    expect(screen.queryByText('Gói: cũ')).toBeNull();
  });

  test('with unsaved work "Đăng xuất" asks first: "Ở lại" keeps all, the other signs out', async () => {
    const { user, dialog, session } = await openWith({ me: async () => info() });
    setDirty('lesson-plan', true);
    await user.click(within(dialog).getByRole('button', { name: 'Đăng xuất' }));
    const ask = await screen.findByRole('alertdialog', { name: 'Đăng xuất khi chưa lưu?' });
    expect(ask).toHaveAccessibleDescription(
      'Thầy cô đang có thay đổi chưa lưu. Đăng xuất bây giờ, các thay đổi này sẽ mất.',
    );
    expect(within(ask).getByRole('button', { name: 'Ở lại' })).toHaveFocus();
    await user.click(within(ask).getByRole('button', { name: 'Ở lại' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(session.getState().status).toBe('signedIn');
    await user.click(within(dialog).getByRole('button', { name: 'Đăng xuất' }));
    await user.click(await screen.findByRole('button', { name: 'Đăng xuất không lưu' }));
    await waitFor(() => expect(session.getState().status).toBe('signedOut'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  // A password of spaces is a password; an e-mail input keeps what the browser keeps of it.
  test.each<[string, boolean, string, string, string, Record<string, string>]>([
    ['a password account', true, 'Mật khẩu để xác nhận', 'password', '  ', { password: '  ' }],
    [
      'a Google-only account',
      false,
      'Gõ lại email để xác nhận',
      'email',
      'Lan@Example.VN',
      { confirmEmail: 'Lan@Example.VN' },
    ],
  ])(
    'deleting %s: the confirming field, sent as typed',
    async (_, hasPassword, label, type, typed, body) => {
      const deleteMe = vi.fn(async () => {});
      const { user, dialog, session } = await openWith({
        me: async () => info({ hasPassword }),
        deleteMe,
      });
      await within(dialog).findByText('Gói: Gói trường');
      await user.click(within(dialog).getByRole('button', { name: 'Xoá tài khoản' }));
      const del = await screen.findByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' });
      expect(del).toHaveAccessibleDescription(
        'Tài khoản và phiên đăng nhập bị xoá trên máy chủ. Giáo án, đề đã lưu trên máy này vẫn còn.',
      );
      // The account dialog hides while this one is open.
      expect(screen.queryByRole('dialog', { name: 'Tài khoản' })).toBeNull();
      const input = within(del).getByLabelText(label);
      expect(input).toHaveAttribute('id', 'delete-confirm');
      expect(input).toHaveAttribute('type', type);
      const submit = within(del).getByRole('button', { name: 'Xoá vĩnh viễn' });
      expect(submit).toBeDisabled();
      await user.type(input, typed);
      expect(submit).toBeEnabled();
      await user.click(submit);
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      expect(deleteMe).toHaveBeenCalledWith('demo-access', body);
      expect(session.getState()).toMatchObject({ status: 'signedOut', expired: false });
    },
  );

  test('a refused deletion shows its message, keeps the text and the session; Hủy goes back', async () => {
    const { user, dialog, session } = await openWith({
      me: async () => info(),
      deleteMe: async () => {
        throw new AppError('INVALID_CREDENTIALS', 'máy chủ trả 403 INVALID_CREDENTIALS');
      },
    });
    await user.click(within(dialog).getByRole('button', { name: 'Xoá tài khoản' }));
    const del = await screen.findByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' });
    await user.type(within(del).getByLabelText('Mật khẩu để xác nhận'), 'sai');
    await user.click(within(del).getByRole('button', { name: 'Xoá vĩnh viễn' }));
    expect(await within(del).findByRole('alert')).toHaveTextContent(
      'Email hoặc mật khẩu không đúng.',
    );
    expect(within(del).getByLabelText('Mật khẩu để xác nhận')).toHaveValue('sai');
    expect(session.getState().status).toBe('signedIn');
    await user.click(within(del).getByRole('button', { name: 'Hủy' }));
    expect(await screen.findByRole('dialog', { name: 'Tài khoản' })).toBeInTheDocument();
  });
  test.each([
    ['refused', false],
    ['done', true],
  ])('while a deletion runs the dialog stays until it is %s', async (_, succeeds) => {
    let settle = (_ok: boolean) => {};
    const deleteMe = vi.fn(
      () =>
        new Promise<void>((resolve, reject) => {
          settle = (ok) =>
            ok ? resolve() : reject(new AppError('NETWORK_ERROR', 'không gọi được máy chủ'));
        }),
    );
    const { user, dialog, session } = await openWith({ me: async () => info(), deleteMe });
    await user.click(within(dialog).getByRole('button', { name: 'Xoá tài khoản' }));
    const del = await screen.findByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' });
    await user.type(within(del).getByLabelText('Mật khẩu để xác nhận'), 'matkhau123');
    await user.click(within(del).getByRole('button', { name: 'Xoá vĩnh viễn' }));
    await waitFor(() => expect(deleteMe).toHaveBeenCalled());
    const cancel = within(del).getByRole('button', { name: 'Hủy' });
    expect(cancel).toBeDisabled();
    await user.click(cancel);
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' })).toBe(del);
    await act(async () => settle(succeeds));
    if (succeeds) {
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      expect(session.getState()).toMatchObject({ status: 'signedOut', expired: false });
    } else {
      expect(await within(del).findByRole('alert')).toHaveTextContent(
        'Không kết nối được máy chủ. Kiểm tra mạng rồi bấm Thử lại.',
      );
      expect(session.getState().status).toBe('signedIn');
      expect(within(del).getByRole('button', { name: 'Hủy' })).toBeEnabled();
    }
  });
});
