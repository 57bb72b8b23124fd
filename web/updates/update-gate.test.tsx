import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Logger } from '../core/logger';
import { Button, Modal } from '../core/ui';
import { registerSaver, reset, setDirty } from '../core/unsaved/dirty-sources';
import { createUpdateController, type UpdateController } from './update-controller';
import { UpdateFailure } from './update-failure';
import { UpdateGate } from './update-gate';
import type { UpdateHandle, UpdaterPort } from './updater-port';

const silent: Logger = { info: () => {}, warn: () => {}, error: () => {} };

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

/** A controller over a scripted port: the download waits for `release`, progress by hand. */
function scripted(over: Partial<UpdaterPort> = {}, notes = 'Sửa lỗi xuất Word.') {
  const gate = deferred();
  let report: (p: number | null) => void = () => {};
  const install = vi.fn(async () => {});
  const handle: UpdateHandle = {
    info: { version: '0.3.0', notes },
    download: async (onProgress) => {
      report = onProgress;
      await gate.promise;
    },
    install,
  };
  const port: UpdaterPort = {
    selfUpdate: true,
    check: async () => handle,
    relaunch: async () => {},
    openDownloadPage: async () => {},
    ...over,
  };
  const updates = createUpdateController({ port, currentVersion: '0.2.1', logger: silent });
  return {
    updates,
    install,
    progress: (p: number | null) => act(() => report(p)),
    finishDownload: () => act(async () => gate.resolve()),
  };
}

function App() {
  const [clicks, setClicks] = useState(0);
  const [open, setOpen] = useState(false);
  return (
    <main>
      <Button onClick={() => setClicks((n) => n + 1)}>Bấm {clicks}</Button>
      <Button onClick={() => setOpen(true)}>Mở hộp</Button>
      <Modal open={open} title="Hồ sơ" onDismiss={() => setOpen(false)}>
        <Button onClick={() => setClicks((n) => n + 1)}>Trong hộp {clicks}</Button>
      </Modal>
    </main>
  );
}

function show(updates: UpdateController, onQuit = vi.fn()) {
  render(
    <UpdateGate updates={updates} onQuit={onQuit}>
      <App />
    </UpdateGate>,
  );
  return onQuit;
}

const banner = () => screen.queryByRole('region', { name: 'Cập nhật ứng dụng' });
const appArea = () => document.querySelector('.kx-update-gate__app')!;
const unregister: Array<() => void> = [];

beforeEach(() => reset());
afterEach(() => {
  cleanup();
  unregister.splice(0).forEach((u) => u());
  reset();
});

describe('banner', () => {
  test('shows the version and notes once a check finds an update; "Để sau" puts it aside', async () => {
    const user = userEvent.setup();
    const { updates } = scripted();
    show(updates);
    expect(banner()).toBeNull();
    await act(() => updates.checkOnStart());
    expect(banner()).toHaveTextContent('Có bản 0.3.0 — Sửa lỗi xuất Word.');
    expect(within(banner()!).queryByRole('alert')).toBeNull();
    await user.click(within(banner()!).getByRole('button', { name: 'Để sau' }));
    expect(banner()).toBeNull();
    // A manual check that finds it again brings it back.
    await act(() => updates.checkNow());
    expect(banner()).not.toBeNull();
  });

  test('without notes there is no separator', async () => {
    const { updates } = scripted({}, '');
    show(updates);
    await act(() => updates.checkOnStart());
    expect(banner()!.querySelector('p')).toHaveTextContent(/^Có bản 0\.3\.0$/);
  });

  test('during the download: no "Để sau", the label follows the percentage, the app is inert', async () => {
    const user = userEvent.setup();
    const { updates, progress, finishDownload } = scripted();
    show(updates);
    await act(() => updates.checkOnStart());
    expect(appArea()).not.toHaveAttribute('inert');
    await user.click(within(banner()!).getByRole('button', { name: 'Cập nhật' }));
    const button = () => within(banner()!).getAllByRole('button');
    expect(button()).toHaveLength(1);
    expect(button()[0]).toHaveTextContent('Đang tải…');
    expect(button()[0]).toBeDisabled();
    expect(button()[0]).toHaveAttribute('aria-busy', 'true');
    expect(appArea()).toHaveAttribute('inert');
    progress(42);
    expect(button()[0]).toHaveTextContent('Đang tải 42%');
    await finishDownload();
    expect(button()[0]).toHaveTextContent('Đang cài đặt…');
    expect(button()[0]).toBeDisabled();
  });

  test('a failure shows its alert and "Thử lại"', async () => {
    const user = userEvent.setup();
    const handle: UpdateHandle = {
      info: { version: '0.3.0', notes: '' },
      download: () =>
        Promise.reject(
          new UpdateFailure(
            'UPDATE_SIGNATURE_INVALID',
            'UPDATE_SIGNATURE_INVALID: chữ ký minisign bị từ chối: chữ ký không khớp với tệp',
          ),
        ),
      install: async () => {},
    };
    const updates = createUpdateController({
      port: {
        selfUpdate: true,
        check: async () => handle,
        relaunch: async () => {},
        openDownloadPage: async () => {},
      },
      currentVersion: '0.2.1',
      logger: silent,
    });
    show(updates);
    await act(() => updates.checkOnStart());
    await user.click(within(banner()!).getByRole('button', { name: 'Cập nhật' }));
    expect(within(banner()!).getByRole('alert')).toHaveTextContent(
      'Không cập nhật được: bản cập nhật không hợp lệ (sai chữ ký). Vui lòng báo hỗ trợ.',
    );
    expect(within(banner()!).getByRole('button', { name: 'Thử lại' })).toBeEnabled();
    expect(within(banner()!).getByRole('button', { name: 'Để sau' })).toBeEnabled();
    expect(appArea()).not.toHaveAttribute('inert');
  });
});

describe('blocking screen', () => {
  test('raised by the requirement, with its texts, above the application and an open modal', async () => {
    const user = userEvent.setup();
    const { updates } = scripted();
    const onQuit = show(updates);
    await act(() => updates.checkOnStart());
    await user.click(screen.getByRole('button', { name: 'Mở hộp' }));
    const inModal = screen.getByRole('button', { name: /Trong hộp/ });

    act(() => updates.require('0.2.2'));
    const screenDialog = screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' });
    expect(screenDialog).toHaveAttribute('aria-modal', 'true');
    expect(screenDialog).toHaveAccessibleDescription(
      'Máy chủ yêu cầu bản 0.2.2 trở lên; thầy cô đang dùng bản 0.2.1. Bấm Cập nhật để tải và cài bản mới.',
    );
    expect(screenDialog.contains(document.activeElement)).toBe(true);
    expect(banner()).toBeNull();
    expect(appArea()).toHaveAttribute('inert');

    // Keys do not reach what is behind: Escape neither closes the modal nor the screen.
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' })).toBeInTheDocument();
    expect(inModal).toBeInTheDocument();
    await user.tab();
    await user.tab();
    await user.tab();
    expect(screenDialog.contains(document.activeElement)).toBe(true);

    // Dismissing does nothing while required; quitting stays possible.
    act(() => updates.dismiss());
    expect(banner()).toBeNull();
    await user.click(within(screenDialog).getByRole('button', { name: 'Thoát' }));
    expect(onQuit).toHaveBeenCalledTimes(1);
  });

  test('without a known minimum and without self-update', () => {
    const { updates } = scripted({ selfUpdate: false });
    show(updates);
    act(() => updates.require(null));
    const dialog = screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' });
    expect(dialog).toHaveAccessibleDescription(
      'Bản 0.2.1 không còn dùng được với máy chủ. Bấm Tải bản mới để tải bộ cài.',
    );
    expect(within(dialog).getByRole('button', { name: 'Tải bản mới' })).toBeEnabled();
  });

  test('the download page that cannot be opened shows its alert on the screen', async () => {
    const user = userEvent.setup();
    const { updates } = scripted({
      selfUpdate: false,
      openDownloadPage: () => Promise.reject('no browser'),
    });
    show(updates);
    act(() => updates.require('0.2.2'));
    const dialog = screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' });
    await user.click(within(dialog).getByRole('button', { name: 'Tải bản mới' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'Không mở được trang tải. Mở trình duyệt và vào api.norvane.vn/updates/ để tải bản mới.',
    );
  });
});

describe('save-before-update question', () => {
  const QUESTION = 'Cập nhật khi chưa lưu?';
  const SAVE_FAILED =
    'Chưa lưu được thay đổi. Hãy mở màn đang soạn và bấm Lưu nháp, hoặc chọn Cập nhật không lưu.';

  async function ask(saver?: () => Promise<boolean>) {
    const user = userEvent.setup();
    const s = scripted();
    const installSpy = vi.spyOn(s.updates, 'install');
    setDirty('lesson-plan', true);
    if (saver) unregister.push(registerSaver('lesson-plan', saver));
    show(s.updates);
    act(() => s.updates.require('0.2.2'));
    const blocking = screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' });
    await user.click(within(blocking).getByRole('button', { name: 'Cập nhật' }));
    const question = screen.getByRole('alertdialog', { name: QUESTION });
    return { user, blocking, question, installSpy, ...s };
  }

  test('opens in front of the blocking screen, with its texts and choices in order', async () => {
    const { question, installSpy } = await ask();
    expect(question).toHaveAccessibleDescription(
      'Thầy cô đang có thay đổi chưa lưu. App sẽ đóng và mở lại sau khi cập nhật.',
    );
    expect(
      within(question)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Lưu rồi cập nhật', 'Cập nhật không lưu', 'Hủy']);
    expect(within(question).getByRole('button', { name: 'Lưu rồi cập nhật' })).toHaveFocus();
    expect(installSpy).not.toHaveBeenCalled();
  });

  test('saved → installs', async () => {
    const saver = vi.fn(async () => true);
    const { user, question, installSpy, blocking } = await ask(saver);
    await user.click(within(question).getByRole('button', { name: 'Lưu rồi cập nhật' }));
    expect(saver).toHaveBeenCalledTimes(1);
    expect(installSpy).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(within(blocking).getByRole('button', { name: 'Đang tải…' })).toBeDisabled();
  });

  test('not saved → the question closes, the message shows, nothing installed; the next press clears it', async () => {
    const { user, question, installSpy, blocking, install } = await ask(async () => false);
    await user.click(within(question).getByRole('button', { name: 'Lưu rồi cập nhật' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(within(blocking).getByRole('alert')).toHaveTextContent(SAVE_FAILED);
    expect(installSpy).not.toHaveBeenCalled();
    expect(install).not.toHaveBeenCalled();
    await user.click(within(blocking).getByRole('button', { name: 'Cập nhật' }));
    expect(within(blocking).queryByRole('alert')).toBeNull();
    expect(screen.getByRole('alertdialog', { name: QUESTION })).toBeInTheDocument();
  });

  test('a dirty source without a saver (the profile form) always fails the save', async () => {
    setDirty('profile', true);
    const { user, question, installSpy, blocking } = await ask(async () => true);
    await user.click(within(question).getByRole('button', { name: 'Lưu rồi cập nhật' }));
    expect(within(blocking).getByRole('alert')).toHaveTextContent(SAVE_FAILED);
    expect(installSpy).not.toHaveBeenCalled();
  });

  test('"Cập nhật không lưu" installs; "Hủy" and Escape do nothing', async () => {
    const { user, question, installSpy } = await ask();
    await user.click(within(question).getByRole('button', { name: 'Hủy' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    const blocking = screen.getByRole('dialog', { name: 'Cần cập nhật để tiếp tục' });
    await user.click(within(blocking).getByRole('button', { name: 'Cập nhật' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(installSpy).not.toHaveBeenCalled();
    await user.click(within(blocking).getByRole('button', { name: 'Cập nhật' }));
    await user.click(screen.getByRole('button', { name: 'Cập nhật không lưu' }));
    expect(installSpy).toHaveBeenCalledTimes(1);
  });

  test('nothing unsaved, or no self-update: no question', async () => {
    const user = userEvent.setup();
    const s = scripted();
    const installSpy = vi.spyOn(s.updates, 'install');
    show(s.updates);
    await act(() => s.updates.checkOnStart());
    await user.click(within(banner()!).getByRole('button', { name: 'Cập nhật' }));
    expect(installSpy).toHaveBeenCalledTimes(1);
    cleanup();

    setDirty('exam', true);
    const openDownloadPage = vi.fn(async () => {});
    const noSelf = scripted({ selfUpdate: false, openDownloadPage });
    show(noSelf.updates);
    await act(() => noSelf.updates.checkOnStart());
    await user.click(within(banner()!).getByRole('button', { name: 'Tải bản mới' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(openDownloadPage).toHaveBeenCalledTimes(1);
  });
});
