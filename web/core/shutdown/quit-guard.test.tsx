import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Logger } from '../logger';
import type { StorageAdapter } from '../storage/storage-adapter';
import { reset as resetDirtySources, setDirty } from '../unsaved/dirty-sources';
import { openEdit } from '../unsaved/open-edits';
import type { CloseRequestHandler, WindowControl } from '../window-control';
import { QuitGuard, type QuitRequest } from './quit-guard';

afterEach(cleanup);

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64)';

function harness(flush: () => Promise<void> = async () => {}) {
  const handlers: CloseRequestHandler[] = [];
  const destroy = vi.fn(async () => {});
  const windowControl: WindowControl = {
    onCloseRequested: (h) => {
      handlers.push(h);
      return () => handlers.splice(handlers.indexOf(h), 1);
    },
    destroy,
  };
  const storage: StorageAdapter = {
    get: async () => undefined,
    set: async () => {},
    flush: vi.fn(flush),
  };
  const lines: string[] = [];
  const logger: Logger = {
    info: (m) => lines.push(m),
    warn: (m) => lines.push(m),
    error: (m) => lines.push(m),
  };
  const ready = vi.fn<(r: QuitRequest | null) => void>();
  const view = render(
    <QuitGuard
      services={{ storage, logger, windowControl }}
      onQuitReady={ready}
      userAgent={LINUX}
    />,
  );
  const closeWindow = async () => {
    const prevented = vi.fn();
    await act(async () => {
      for (const h of [...handlers]) await h({ preventDefault: prevented });
    });
    return prevented;
  };
  return { view, handlers, destroy, storage, lines, ready, closeWindow };
}

beforeEach(() => resetDirtySources());
afterEach(() => resetDirtySources());

describe('QuitGuard', () => {
  test('text typed in an open field editor is unsaved work: the close request asks', async () => {
    openEdit({ source: 'exam', commit: () => {} }).setChanged(true);
    const { closeWindow, destroy } = harness();
    await closeWindow();
    expect(await screen.findByRole('alertdialog', { name: 'Thoát khi chưa lưu?' })).toBeTruthy();
    expect(destroy).not.toHaveBeenCalled();
  });

  test('without unsaved work a close request flushes and destroys the window', async () => {
    const { closeWindow, destroy, storage } = harness();
    const prevented = await closeWindow();
    expect(prevented).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(destroy).toHaveBeenCalledTimes(1));
    expect(storage.flush).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  test('with unsaved work it asks; "Ở lại" keeps the window, "Thoát không lưu" closes it', async () => {
    const user = userEvent.setup();
    setDirty('lesson-plan', true);
    const { closeWindow, destroy, storage } = harness();
    await closeWindow();
    const dialog = await screen.findByRole('alertdialog', { name: 'Thoát khi chưa lưu?' });
    expect(dialog).toHaveAccessibleDescription(
      'Thầy cô đang có thay đổi chưa lưu. Nếu thoát bây giờ, các thay đổi này sẽ mất.',
    );
    expect(screen.getByRole('button', { name: 'Ở lại' })).toHaveFocus();
    // A second close request while asking opens no second dialog.
    await closeWindow();
    expect(screen.getAllByRole('alertdialog')).toHaveLength(1);

    await user.click(screen.getByRole('button', { name: 'Ở lại' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(storage.flush).not.toHaveBeenCalled();
    expect(destroy).not.toHaveBeenCalled();

    await user.keyboard('{Control>}q{/Control}');
    await user.click(await screen.findByRole('button', { name: 'Thoát không lưu' }));
    await waitFor(() => expect(destroy).toHaveBeenCalledTimes(1));
    expect(storage.flush).toHaveBeenCalledTimes(1);
  });

  test('Escape on the question counts as staying', async () => {
    const user = userEvent.setup();
    setDirty('exam', true);
    const { closeWindow, destroy } = harness();
    await closeWindow();
    await screen.findByRole('alertdialog');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(destroy).not.toHaveBeenCalled();
  });

  test('a failed flush keeps the window and says why', async () => {
    const user = userEvent.setup();
    const { closeWindow, destroy } = harness(async () => Promise.reject(new Error('ghi lỗi')));
    await closeWindow();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(
      'Chưa lưu xong dữ liệu nên chưa thể thoát. Thử đóng lại sau ít giây.',
    );
    expect(destroy).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Đóng' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('hands its request over while shown and null when removed, and lets go of the window', async () => {
    const { ready, view, handlers, destroy } = harness();
    const request = ready.mock.calls.at(-1)?.[0];
    expect(typeof request).toBe('function');
    await act(async () => request?.('update-required-quit'));
    await waitFor(() => expect(destroy).toHaveBeenCalledTimes(1));
    view.unmount();
    expect(ready).toHaveBeenLastCalledWith(null);
    expect(handlers).toHaveLength(0);
  });

  test('Ctrl+Shift+Q and a held Ctrl+Q do nothing', async () => {
    const { destroy, storage } = harness();
    const fire = (init: KeyboardEventInit) =>
      window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyQ', key: 'q', ...init }));
    act(() => {
      fire({ ctrlKey: true, shiftKey: true });
      fire({ ctrlKey: true, repeat: true });
    });
    await Promise.resolve();
    expect(storage.flush).not.toHaveBeenCalled();
    expect(destroy).not.toHaveBeenCalled();
  });
});
