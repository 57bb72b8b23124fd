import { afterEach, describe, expect, test, vi } from 'vitest';
import { waitFor } from '@testing-library/dom';
import type { Logger } from '../logger';
import { createShutdownCoordinator, type ShutdownCoordinatorOptions } from './shutdown-coordinator';

type Line = [level: string, msg: string, fields?: Record<string, unknown>];

function recordingLogger(lines: Line[]): Logger {
  return {
    info: (msg, fields) => lines.push(['info', msg, fields]),
    warn: (msg, fields) => lines.push(['warn', msg, fields]),
    error: (msg, fields) => lines.push(['error', msg, fields]),
  };
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(over: Partial<ShutdownCoordinatorOptions> = {}) {
  const lines: Line[] = [];
  const flush = vi.fn(async () => {});
  const exit = vi.fn(async () => {});
  const confirmDiscard = vi.fn(async () => true);
  const coordinator = createShutdownCoordinator({
    isDirty: () => false,
    confirmDiscard,
    steps: [{ name: 'flush-storage', run: flush }],
    exit,
    logger: recordingLogger(lines),
    ...over,
  });
  return { coordinator, lines, flush, exit, confirmDiscard };
}

const msgs = (lines: Line[]) => lines.map(([, msg]) => msg);

afterEach(() => {
  vi.useRealTimers();
});

describe('shutdown coordinator', () => {
  test('without unsaved work it flushes, logs the marks and exits once', async () => {
    const { coordinator, lines, flush, exit, confirmDiscard } = setup();
    expect(await coordinator.requestClose('window-close')).toBe('exited');
    expect(confirmDiscard).not.toHaveBeenCalled();
    expect(flush).toHaveBeenCalledTimes(1);
    expect(exit).toHaveBeenCalledTimes(1);
    expect(lines).toEqual([
      ['info', 'shutdown-requested', { reason: 'window-close' }],
      ['info', 'shutdown-step-ok', { step: 'flush-storage' }],
      ['info', 'shutdown-complete', { reason: 'window-close' }],
    ]);
    // Once the exit has begun every further request is ignored.
    expect(await coordinator.requestClose('shortcut-ctrl-q')).toBe('ignored');
    expect(lines.at(-1)).toEqual([
      'info',
      'shutdown-request-ignored',
      { reason: 'shortcut-ctrl-q' },
    ]);
    expect(exit).toHaveBeenCalledTimes(1);
  });

  test('a second request while the question is open is ignored and asks nothing more', async () => {
    const answer = deferred<boolean>();
    const confirmDiscard = vi.fn(() => answer.promise);
    const { coordinator, lines, exit } = setup({ isDirty: () => true, confirmDiscard });
    const first = coordinator.requestClose('window-close');
    expect(await coordinator.requestClose('window-close')).toBe('ignored');
    answer.resolve(false);
    expect(await first).toBe('cancelled');
    expect(confirmDiscard).toHaveBeenCalledTimes(1);
    expect(exit).not.toHaveBeenCalled();
    expect(msgs(lines)).toEqual([
      'shutdown-requested',
      'shutdown-request-ignored',
      'shutdown-cancelled',
    ]);
    // The running mark is cleared: the teacher can ask again and agree this time.
    confirmDiscard.mockImplementation(async () => true);
    expect(await coordinator.requestClose('shortcut-ctrl-q')).toBe('exited');
    expect(confirmDiscard).toHaveBeenCalledTimes(2);
  });

  test('agreeing to discard flushes and exits', async () => {
    const { coordinator, exit, flush } = setup({ isDirty: () => true });
    expect(await coordinator.requestClose('update-required-quit')).toBe('exited');
    expect(flush).toHaveBeenCalledTimes(1);
    expect(exit).toHaveBeenCalledTimes(1);
  });

  test('a flush that never completes fails after 3000 ms and keeps the window', async () => {
    vi.useFakeTimers();
    const hung = deferred<void>();
    const flush = vi.fn(() => hung.promise);
    const onStepFailed = vi.fn();
    const { coordinator, lines, exit } = setup({
      steps: [{ name: 'flush-storage', run: flush }],
      onStepFailed,
    });
    const outcome = coordinator.requestClose('window-close');
    await vi.advanceTimersByTimeAsync(2999);
    expect(lines.map(([, m]) => m)).toEqual(['shutdown-requested']);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('failed');
    expect(lines.at(-1)).toEqual([
      'error',
      'shutdown-step-failed',
      { step: 'flush-storage', code: 'SHUTDOWN_FAILED', cause: 'bước flush-storage quá 3000ms' },
    ]);
    expect(exit).not.toHaveBeenCalled();
    // The guard is told, so the teacher sees why the window stays.
    expect(onStepFailed).toHaveBeenCalledWith(
      'flush-storage',
      expect.objectContaining({ message: 'bước flush-storage quá 3000ms' }),
    );
    // The late completion changes nothing; a new request starts again from the beginning.
    hung.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(exit).not.toHaveBeenCalled();
    flush.mockImplementation(async () => {});
    expect(await coordinator.requestClose('window-close')).toBe('exited');
    expect(flush).toHaveBeenCalledTimes(2);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a failing step stops the later ones and tells the listener', async () => {
    const later = vi.fn(async () => {});
    const onStepFailed = vi.fn();
    const { coordinator, lines, exit } = setup({
      steps: [
        { name: 'flush-storage', run: async () => Promise.reject(new Error('đĩa đầy')) },
        { name: 'later', run: later },
      ],
      onStepFailed,
    });
    expect(await coordinator.requestClose('window-close')).toBe('failed');
    expect(later).not.toHaveBeenCalled();
    expect(exit).not.toHaveBeenCalled();
    expect(onStepFailed).toHaveBeenCalledWith('flush-storage', expect.any(Error));
    expect(lines.at(-1)?.[2]).toMatchObject({ cause: 'đĩa đầy', code: 'SHUTDOWN_FAILED' });
  });

  test('a failed destroy can be asked again without running the steps twice', async () => {
    const exit = vi.fn().mockRejectedValueOnce('window busy').mockResolvedValueOnce(undefined);
    const onStepFailed = vi.fn();
    const { coordinator, flush, lines } = setup({ exit, onStepFailed });
    expect(await coordinator.requestClose('window-close')).toBe('failed');
    expect(onStepFailed).toHaveBeenCalledWith('exit', 'window busy');
    expect(lines.at(-1)).toEqual([
      'error',
      'shutdown-step-failed',
      { step: 'exit', code: 'SHUTDOWN_FAILED', cause: 'window busy' },
    ]);
    expect(await coordinator.requestClose('window-close')).toBe('exited');
    expect(flush).toHaveBeenCalledTimes(1);
    expect(exit).toHaveBeenCalledTimes(2);
    expect(await coordinator.requestClose('window-close')).toBe('ignored');
  });

  test('requests during a running exit are ignored', async () => {
    const pending = deferred<void>();
    const exit = vi.fn(() => pending.promise);
    const { coordinator } = setup({ exit });
    const first = coordinator.requestClose('window-close');
    await waitFor(() => expect(exit).toHaveBeenCalled());
    expect(await coordinator.requestClose('shortcut-ctrl-q')).toBe('ignored');
    pending.resolve();
    expect(await first).toBe('exited');
  });
});
