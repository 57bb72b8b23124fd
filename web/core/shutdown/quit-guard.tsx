// Wires the window's close requests, the quit shortcut and the discard question to the
// shutdown coordinator.
import { useEffect, useRef, useState } from 'react';
import { AppError, messageFor } from '../errors';
import type { Services } from '../services';
import { Button, ConfirmDialog } from '../ui';
import { anyDirty } from '../unsaved/dirty-sources';
import { createShutdownCoordinator, DEFAULT_STEP_TIMEOUT_MS } from './shutdown-coordinator';
import { detectPlatform, isQuitShortcut, shortcutReason } from './quit-shortcut';
import './quit-guard.css';

/** Starts a close request with the given reason; does not wait for its outcome. */
export type QuitRequest = (reason: string) => void;

export interface QuitGuardProps {
  services: Pick<Services, 'storage' | 'logger' | 'windowControl'>;
  /** Receives the close-request operation when the guard is shown, and null when it goes. */
  onQuitReady: (request: QuitRequest | null) => void;
  /** For tests; the page's user agent otherwise. */
  userAgent?: string;
}

export function QuitGuard({ services, onQuitReady, userAgent }: QuitGuardProps) {
  const [asking, setAsking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const answer = useRef<((discard: boolean) => void) | null>(null);

  useEffect(() => {
    const { storage, logger, windowControl } = services;
    const coordinator = createShutdownCoordinator({
      isDirty: anyDirty,
      confirmDiscard: () =>
        new Promise<boolean>((resolve) => {
          answer.current = resolve;
          setAsking(true);
        }),
      steps: [{ name: 'flush-storage', run: () => storage.flush() }],
      exit: () => windowControl.destroy(),
      logger,
      stepTimeoutMs: DEFAULT_STEP_TIMEOUT_MS,
      // A close that did nothing visible would look broken: say why the window stays.
      onStepFailed: () =>
        setFailure(messageFor(new AppError('SHUTDOWN_FAILED', 'shutdown step failed'))),
    });
    const request: QuitRequest = (reason) => {
      setFailure(null);
      void coordinator.requestClose(reason);
    };
    onQuitReady(request);

    const stopClose = windowControl.onCloseRequested((event) => {
      event.preventDefault();
      request('window-close');
    });
    const platform = detectPlatform(userAgent ?? navigator.userAgent);
    const onKeyDown = (e: KeyboardEvent) => {
      if (!isQuitShortcut(e, platform)) return;
      e.preventDefault();
      request(shortcutReason(platform));
    };
    // Capture, so an editor that keeps its key presses to itself cannot swallow the shortcut.
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      stopClose();
      window.removeEventListener('keydown', onKeyDown, true);
      onQuitReady(null);
      answer.current?.(false);
      answer.current = null;
    };
  }, [services, onQuitReady, userAgent]);

  const reply = (discard: boolean) => {
    setAsking(false);
    const resolve = answer.current;
    answer.current = null;
    resolve?.(discard);
  };

  return (
    <>
      <ConfirmDialog
        open={asking}
        title="Thoát khi chưa lưu?"
        description="Thầy cô đang có thay đổi chưa lưu. Nếu thoát bây giờ, các thay đổi này sẽ mất."
        cancelLabel="Ở lại"
        confirmLabel="Thoát không lưu"
        onCancel={() => reply(false)}
        onConfirm={() => reply(true)}
      />
      {failure !== null && (
        <div className="kx-quit-failure kx-no-print" role="alert">
          <span>{failure}</span>
          <Button variant="secondary" size="sm" onClick={() => setFailure(null)}>
            Đóng
          </Button>
        </div>
      )}
    </>
  );
}
