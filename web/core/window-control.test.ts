import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserWindowControl } from './window-control';
import { createNativeWindowControl } from './window-control-native';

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
    const wc = await createNativeWindowControl();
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
    const wc = await createNativeWindowControl();
    offs.push(wc.onCloseRequested((e) => e.preventDefault()));
    await tick();
    shell.emit('window-close-requested');
    await tick();
    expect(shell.calls.map((c) => c.cmd)).not.toContain('plugin:window|destroy');
  });

  it('an unsubscribe called at once removes the registration once it completes', async () => {
    const shell = fakeShell();
    const wc = await createNativeWindowControl();
    const handler = vi.fn();
    wc.onCloseRequested(handler)();
    await tick();
    shell.emit('window-close-requested');
    await tick();
    expect(handler).not.toHaveBeenCalled();
    expect(shell.calls.map((c) => c.cmd)).toContain('plugin:event|unlisten');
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
