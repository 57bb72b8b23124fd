import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootWith, defaultBootEnvironment, type BootEnvironment } from './boot';
import { BOOT_FAILURE_SENTENCE, showBootFailure } from './boot-failure';
import { serviceBaseUrl, serviceMode } from './build-env';
import { useServices } from './services';
import type { StorageAdapter } from './storage/storage-adapter';
import { browserWindowControl, type WindowControl } from './window-control';

let lines: Record<string, unknown>[];
let n: number;

function env(over: Partial<BootEnvironment> = {}): BootEnvironment {
  return {
    ...defaultBootEnvironment(),
    ids: { next: () => `id-${++n}` },
    logSink: (l) => lines.push(JSON.parse(l)),
    ...over,
  };
}

beforeEach(() => {
  lines = [];
  n = 0;
  localStorage.clear();
});

describe('boot', () => {
  it('in a browser: local storage, browser window, app-boot first, one run id', async () => {
    const openNative = vi.fn();
    const services = await bootWith(env({ native: false, openNativeStorage: openNative }));

    expect(Object.keys(services)).toEqual([
      'storage',
      'clock',
      'ids',
      'logger',
      'loadHistory',
      'windowControl',
      'lessonPlanGenerator',
      'examQuestionGenerator',
      'fileExport',
      'auth',
      'updates',
    ]);
    expect(openNative).not.toHaveBeenCalled();
    expect(services.windowControl).toBe(browserWindowControl);
    await services.storage.set('k', 1);
    expect(localStorage.getItem('mentaro:k')).toBe('1');
    expect(lines.map((l) => l.msg)).toEqual(['app-boot', 'generator-selected']);
    expect(lines[0]).toMatchObject({ level: 'info', runtime: 'browser', requestId: 'id-1' });
    expect(lines[1].requestId).toBe('id-1');
    expect(services.auth.getState()).toMatchObject({ status: 'signedIn', expired: false });
  });

  it('in the native window: the settings file, then the window last', async () => {
    const order: string[] = [];
    const fileStorage = { get: vi.fn(), set: vi.fn(), flush: vi.fn() } as StorageAdapter;
    const win: WindowControl = { onCloseRequested: () => () => {}, destroy: async () => {} };
    const services = await bootWith(
      env({
        native: true,
        openNativeStorage: async () => (order.push('storage'), fileStorage),
        nativeWindowControl: async () => (order.push('window'), win),
        logSink: (l) => order.push(JSON.parse(l).msg),
      }),
    );
    expect(order).toEqual(['app-boot', 'storage', 'generator-selected', 'window']);
    expect(services.storage).toBe(fileStorage);
    expect(services.windowControl).toBe(win);
  });

  it('logs the native runtime word and fails with the first failing step', async () => {
    const boot = bootWith(
      env({ native: true, openNativeStorage: () => Promise.reject('không mở được kho') }),
    );
    await expect(boot).rejects.toBe('không mở được kho');
    expect(lines).toEqual([expect.objectContaining({ msg: 'app-boot', runtime: 'native' })]);
  });

  it.each([
    [{ GENERATOR: 'http', PROD: false }, 'http'],
    [{ GENERATOR: 'mock', PROD: true }, 'mock'],
    [{ GENERATOR: undefined, PROD: true }, 'http'],
    [{ GENERATOR: undefined, PROD: false }, 'mock'],
    [{ GENERATOR: ' http', PROD: false }, 'mock'],
    [{ GENERATOR: 'HTTP', PROD: true }, 'http'],
  ])('service mode of %j is %s', (settings, mode) => {
    expect(serviceMode(settings)).toBe(mode);
  });

  it('logs the base address in http mode and "" in mock mode', async () => {
    const base = { ...defaultBootEnvironment().buildEnv };
    await bootWith(env({ buildEnv: { ...base, GENERATOR: 'http', API_BASE_URL: ' https://x.vn ' } }));
    await bootWith(env({ buildEnv: { ...base, GENERATOR: 'mock', API_BASE_URL: 'https://x.vn' } }));
    const selected = lines.filter((l) => l.msg === 'generator-selected');
    expect(selected).toEqual([
      expect.objectContaining({ mode: 'http', baseUrl: 'https://x.vn' }),
      expect.objectContaining({ mode: 'mock', baseUrl: '' }),
    ]);
    expect(serviceBaseUrl({ API_BASE_URL: '  ' })).toBe('http://127.0.0.1:8000');
  });
});

describe('boot failure', () => {
  afterEach(() => vi.restoreAllMocks());

  it('writes exactly one console error line and shows only the one sentence', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const root = document.createElement('div');
    root.innerHTML = '<span>cũ</span>';
    showBootFailure(root, new TypeError('window missing'));
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0]).toEqual([
      '{"level":"error","msg":"app-boot-failed","cause":"TypeError: window missing"}',
    ]);
    expect(log).not.toHaveBeenCalled();
    expect(root.children).toHaveLength(1);
    expect(root.firstElementChild?.tagName).toBe('P');
    expect(root.textContent).toBe(BOOT_FAILURE_SENTENCE);
  });
});

describe('useServices', () => {
  it('fails outside a provider with its Vietnamese message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Probe() {
      useServices();
      return null;
    }
    expect(() => render(<Probe />)).toThrow('ServicesContext chưa được cung cấp');
    expect(screen.queryByText(/./)).toBeNull();
  });
});
