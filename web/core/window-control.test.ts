import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserWindowControl } from './window-control';
import { createLogger } from './logger';
import { createNativeWindowControl } from './window-control-native';

const logger = createLogger({ requestId: 'run', sink: () => {} });

type Call = { cmd: string; args: Record<string, unknown> };

function fakeShell() {
  const calls: Call[] = [];
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      mentaro: {
        postMessage: async (text: string) => {
          const c = JSON.parse(text) as Call; // the channel takes JSON text
          calls.push(c);
          return c.cmd === 'plugin:event|listen' ? calls.length : null;
        },
      },
    },
  };
  // The shell delivers events by calling this global.
  const sink = globalThis as unknown as { __MENTARO_EVENT__: (e: string, p: unknown) => void };
  const emit = (event: string) => sink.__MENTARO_EVENT__(event, null);
  return { calls, emit };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

const offs: (() => void)[] = [];
afterEach(() => {
  offs.splice(0).forEach((off) => off());
  delete (globalThis as Record<string, unknown>).webkit;
});

describe('native window control', () => {
  it('destroys the window after a handler that did not prevent closing', async () => {
    const shell = fakeShell();
    const wc = await createNativeWindowControl({ logger });
    const handler = vi.fn();
    offs.push(wc.onCloseRequested(handler));
    await tick();
    shell.emit('window-close-requested');
    await tick();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(shell.calls.at(-1)).toEqual({
      cmd: 'plugin:window|destroy',
      args: { label: 'main' },
    });
  });

  it('keeps the window when the handler prevents closing', async () => {
    const shell = fakeShell();
    const wc = await createNativeWindowControl({ logger });
    offs.push(wc.onCloseRequested((e) => e.preventDefault()));
    await tick();
    shell.emit('window-close-requested');
    await tick();
    expect(shell.calls.map((c) => c.cmd)).not.toContain('plugin:window|destroy');
  });

  it('an unsubscribe called at once removes the registration once it completes', async () => {
    const shell = fakeShell();
    const wc = await createNativeWindowControl({ logger });
    const handler = vi.fn();
    wc.onCloseRequested(handler)();
    await tick();
    shell.emit('window-close-requested');
    await tick();
    expect(handler).not.toHaveBeenCalled();
    expect(shell.calls.map((c) => c.cmd)).toContain('plugin:event|unlisten');
  });
});

describe('a refused subscription', () => {
  function refusingShell() {
    const listens: unknown[] = [];
    (globalThis as Record<string, unknown>).webkit = {
      messageHandlers: {
        mentaro: {
          // The channel takes JSON text.
          postMessage: async (text: string) => {
            const c = JSON.parse(text) as Call;
            if (c.cmd === 'plugin:event|listen') {
              listens.push(1);
              throw new Error('refused');
            }
            return null;
          },
        },
      },
    };
    return listens;
  }

  it('is tried again, more slowly each time, and not at all once unsubscribed', async () => {
    vi.useFakeTimers();
    try {
      const listens = refusingShell();
      const lines: string[] = [];
      const log = createLogger({ requestId: 'run', sink: (l) => lines.push(l) });
      const wc = await createNativeWindowControl({ logger: log, retryDelayMs: 20 });
      const stop = wc.onCloseRequested(() => {});
      // Attempts after 0, 20, 20 + 40 and 20 + 40 + 80 ms: no hot loop.
      const attemptsAt = async (ms: number) => {
        await vi.advanceTimersByTimeAsync(ms);
        return listens.length;
      };
      expect(await attemptsAt(0)).toBe(1);
      expect(await attemptsAt(19)).toBe(1);
      expect(await attemptsAt(1)).toBe(2);
      expect(await attemptsAt(39)).toBe(2);
      expect(await attemptsAt(1)).toBe(3);
      expect(await attemptsAt(80)).toBe(4);
      expect(lines).toHaveLength(4);
      expect(JSON.parse(lines[0])).toMatchObject({
        level: 'error',
        msg: 'window-close-listen-failed',
        cause: 'refused',
      });
      stop();
      expect(await attemptsAt(10_000)).toBe(4);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('browser window control', () => {
  it('never calls its handler and closes the page on destroy', async () => {
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    const handler = vi.fn();
    browserWindowControl.onCloseRequested(handler)();
    await browserWindowControl.destroy();
    expect(handler).not.toHaveBeenCalled();
    expect(close).toHaveBeenCalledTimes(1);
  });
});
