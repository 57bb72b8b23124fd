import { afterEach, describe, expect, test } from 'vitest';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Logger } from '../core/logger';
import { createUpdateController } from './update-controller';
import type { UpdateHandle, UpdaterPort } from './updater-port';
import { VersionSection } from './version-section';

const silent: Logger = { info: () => {}, warn: () => {}, error: () => {} };

afterEach(cleanup);

/** A port whose checks are answered one at a time by the test. */
function port() {
  const waiting: Array<{
    resolve: (h: UpdateHandle | null) => void;
    reject: (e: unknown) => void;
  }> = [];
  let finishDownload = () => {};
  const handle: UpdateHandle = {
    info: { version: '0.3.0', notes: '' },
    download: () => new Promise<void>((r) => (finishDownload = r)),
    install: async () => {},
  };
  const p: UpdaterPort = {
    selfUpdate: true,
    check: () => new Promise((resolve, reject) => waiting.push({ resolve, reject })),
    relaunch: () => new Promise(() => {}),
    openDownloadPage: async () => {},
  };
  return {
    p,
    handle,
    answer: (h: UpdateHandle | null | Error) =>
      act(async () => {
        const next = waiting.shift()!;
        if (h instanceof Error) next.reject(h);
        else next.resolve(h);
      }),
    finishDownload: () => act(async () => finishDownload()),
  };
}

describe('version section', () => {
  test('the version, the check button, and a status line for each phase that has one', async () => {
    const user = userEvent.setup();
    const { p, handle, answer, finishDownload } = port();
    const updates = createUpdateController({ port: p, currentVersion: '0.2.1', logger: silent });
    render(<VersionSection updates={updates} />);
    const section = screen.getByRole('region', { name: 'Phiên bản ứng dụng' });
    expect(section).toHaveTextContent('Phiên bản 0.2.1');
    const button = within(section).getByRole('button', { name: 'Kiểm tra cập nhật' });
    const status = () => within(section).queryByRole('status')?.textContent ?? null;
    expect(status()).toBeNull(); // idle

    await user.click(button);
    expect(status()).toBe('Đang kiểm tra…');
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute('aria-busy', 'true');
    await answer(null);
    expect(status()).toBe('Đang dùng bản mới nhất.');
    expect(button).toBeEnabled();
    expect(button).not.toHaveAttribute('aria-busy');

    await user.click(button);
    await answer(new Error('quá hạn'));
    expect(status()).toBe('Không kiểm tra được, thử lại sau.');

    await user.click(button);
    await answer(handle);
    expect(status()).toBe(
      'Có bản 0.3.0 — đóng hộp này rồi bấm Cập nhật trên thanh báo đầu màn hình.',
    );

    // The relaunch never answers, as when the process is replaced.
    act(() => void updates.install());
    expect(status()).toBe('Đang tải bản mới…');
    await finishDownload();
    expect(updates.getState().phase).toBe('restarting');
    expect(status()).toBeNull();
  });

  test('a failed install shows no status line', async () => {
    const updates = createUpdateController({
      port: {
        selfUpdate: true,
        check: async () => null,
        relaunch: async () => {},
        openDownloadPage: async () => {},
      },
      currentVersion: '0.2.1',
      logger: silent,
    });
    render(<VersionSection updates={updates} />);
    await act(() => updates.install());
    expect(updates.getState().phase).toBe('failed');
    expect(screen.queryByRole('status')).toBeNull();
  });
});
