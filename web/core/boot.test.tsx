import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootWith, defaultBootEnvironment, type BootEnvironment } from './boot';
import { BOOT_FAILURE_SENTENCE, showBootFailure } from './boot-failure';
import { lessonPlanRequest, questionRequest } from '../api/testing/fixtures';
import { buildEnvFor, type BuildSettings } from './build-env';
import { AppError } from './errors';
import { SERVICE_DEV_ORIGIN, SERVICE_ORIGIN } from './identity';
import { useServices } from './services';
import { createLocalStorageAdapter } from './storage/local-storage-adapter';
import type { StorageAdapter } from './storage/storage-adapter';
import { browserWindowControl, type WindowControl } from './window-control';

let lines: Record<string, unknown>[];
let n: number;

function env(over: Partial<BootEnvironment> = {}): BootEnvironment {
  return {
    ...defaultBootEnvironment(),
    // Settings of the machine running the tests must not change the mode.
    buildEnv: buildEnvFor(false, {}),
    fetch: () => Promise.reject(new Error('no network in these tests')),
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
    // Nobody has signed in on this browser yet.
    expect(services.auth.getState()).toEqual({ status: 'signedOut', expired: false });
    const samples = await services.loadHistory();
    expect(samples.map((r) => [r.id, r.createdAt, r.href])).toEqual([
      ['m1', '2026-11-03T01:30:00.000Z', undefined],
      ['m2', '2026-11-05T02:10:00.000Z', undefined],
      ['m3', '2026-11-08T07:45:00.000Z', undefined],
      ['m4', '2026-11-10T03:00:00.000Z', undefined],
      ['m5', '2026-11-12T08:20:00.000Z', undefined],
      ['m6', '2026-11-14T02:40:00.000Z', undefined],
    ]);
    // Each call hands out its own rows.
    samples[0].title = 'đổi';
    expect((await services.loadHistory())[0].title).not.toBe('đổi');
  });

  it('reads the stored sign-in before the first render', async () => {
    const user = { id: 'u1', email: 'lan@example.vn', fullName: 'Lan' };
    localStorage.setItem('mentaro:account.session', JSON.stringify({ refreshToken: 'r', user }));
    const services = await bootWith(env({ native: false }));
    expect(services.auth.getState()).toEqual({ status: 'signedIn', user, expired: false });
  });

  it('in the native window the sign-in is read through the credential store', async () => {
    const user = { id: 'u1', email: 'lan@example.vn', fullName: 'Lan' };
    const stored: Record<string, unknown> = { 'account.user': user };
    const fileStorage: StorageAdapter = {
      get: async (k) => stored[k],
      set: async (k, v) => void (stored[k] = v),
      flush: async () => {},
    };
    const invoke = vi.fn(async (cmd: string) => (cmd === 'secret_get' ? 'r-1' : null));
    const services = await bootWith(
      env({
        native: true,
        openNativeStorage: async () => fileStorage,
        nativeWindowControl: async () => browserWindowControl,
        nativeInvoke: async () => invoke as never,
      }),
    );
    expect(invoke).toHaveBeenCalledWith('secret_get', { key: 'refresh_token' });
    expect(services.auth.getState()).toEqual({ status: 'signedIn', user, expired: false });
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

  it('makes the file export: native over invoke and the root storage, else a download', async () => {
    const fileStorage = {
      get: vi.fn(async () => '/home/gv'),
      set: vi.fn(),
      flush: vi.fn(),
    } as unknown as StorageAdapter;
    const invoke = vi.fn(async () => ({ path: null, opened: false, openError: null }));
    const native = await bootWith(
      env({
        native: true,
        openNativeStorage: async () => fileStorage,
        nativeWindowControl: async () => browserWindowControl,
        nativeInvoke: async () => invoke,
      }),
    );
    expect(await native.fileExport.saveAndOpen(new Uint8Array([1]), 'De.docx')).toEqual({
      ok: true,
      value: { kind: 'cancelled' },
    });
    expect(invoke).toHaveBeenCalledWith('save_and_open_docx', {
      suggestedName: 'De.docx',
      defaultDir: '/home/gv',
      bytes: [1],
    });

    const nativeInvoke = vi.fn();
    await bootWith(env({ native: false, nativeInvoke }));
    expect(nativeInvoke).not.toHaveBeenCalled();
  });

  it('logs the native runtime word and fails with the first failing step', async () => {
    const boot = bootWith(
      env({ native: true, openNativeStorage: () => Promise.reject('không mở được kho') }),
    );
    await expect(boot).rejects.toBe('không mở được kho');
    expect(lines).toEqual([expect.objectContaining({ msg: 'app-boot', runtime: 'native' })]);
  });

  const local = 'http://127.0.0.1:9000';
  it.each<[boolean, BuildSettings, string, string]>([
    [true, {}, 'http', SERVICE_ORIGIN],
    // A release ignores the settings of a development build.
    [true, { VITE_GENERATOR: 'mock', VITE_API_BASE_URL: local }, 'http', SERVICE_ORIGIN],
    [false, {}, 'mock', ''],
    [false, { VITE_GENERATOR: 'http' }, 'http', SERVICE_DEV_ORIGIN],
    [false, { VITE_GENERATOR: 'http', VITE_API_BASE_URL: ` ${local} ` }, 'http', local],
    [false, { VITE_GENERATOR: 'http', VITE_API_BASE_URL: '  ' }, 'http', SERVICE_DEV_ORIGIN],
    [false, { VITE_GENERATOR: 'HTTP' }, 'mock', ''],
    [false, { VITE_GENERATOR: 'mock', VITE_API_BASE_URL: local }, 'mock', ''],
  ])('release %s with %j logs %s at %j', async (release, settings, mode, baseUrl) => {
    await bootWith(env({ buildEnv: buildEnvFor(release, settings) }));
    expect(lines.find((l) => l.msg === 'generator-selected')).toEqual({
      level: 'info',
      msg: 'generator-selected',
      ts: expect.any(String),
      requestId: 'id-1',
      mode,
      baseUrl,
    });
  });

  it('in http mode the generators stop at the missing session and send nothing', async () => {
    const fetch = vi.fn();
    const services = await bootWith(
      env({ buildEnv: buildEnvFor(false, { VITE_GENERATOR: 'http' }), fetch }),
    );
    const calls = [
      services.lessonPlanGenerator.generateOverview(lessonPlanRequest()),
      services.lessonPlanGenerator.generateActivity(lessonPlanRequest(), 'mo_dau', 0),
      services.examQuestionGenerator.generate(questionRequest(), 0),
    ];
    for (const call of calls) {
      const error = await call.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(AppError);
      expect(error).toMatchObject({ code: 'SESSION_EXPIRED' });
    }
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('boot: updates', () => {
  const nativeEnv = (over: Partial<BootEnvironment>) =>
    env({
      native: true,
      openNativeStorage: async () => createLocalStorageAdapter(),
      nativeWindowControl: async () => browserWindowControl,
      ...over,
    });

  it('in a browser the no-op port: nothing is ever found, no self-update', async () => {
    const nativeUpdaterPort = vi.fn();
    const { updates } = await bootWith(env({ native: false, nativeUpdaterPort }));
    expect(nativeUpdaterPort).not.toHaveBeenCalled();
    await updates.checkOnStart();
    await updates.checkNow();
    expect(updates.getState()).toMatchObject({
      currentVersion: '0.2.1',
      selfUpdate: false,
      phase: 'upToDate',
      info: null,
    });
  });

  it('in the native window the native port, made before the session; a failure falls back', async () => {
    const check = vi.fn(async () => null);
    const port = { selfUpdate: true, check, relaunch: vi.fn(), openDownloadPage: vi.fn() };
    const ok = await bootWith(nativeEnv({ nativeUpdaterPort: async () => port }));
    expect(ok.updates.getState().selfUpdate).toBe(true);
    await ok.updates.checkNow();
    expect(check).toHaveBeenCalledTimes(1);

    lines = [];
    const failed = await bootWith(
      nativeEnv({ nativeUpdaterPort: () => Promise.reject(new Error('module missing')) }),
    );
    expect(lines.map((l) => l.msg)).toEqual([
      'app-boot',
      'updater-init-failed',
      'generator-selected',
    ]);
    expect(lines[1]).toMatchObject({ level: 'error', cause: 'Error: module missing' });
    expect(failed.updates.getState().selfUpdate).toBe(false);
  });

  it('"http" mode asks the health endpoint at the start-up check, "mock" mode never', async () => {
    const urls: string[] = [];
    const fetch = vi.fn(async (url: string) => {
      urls.push(url);
      return { status: 200, ok: true, text: async () => '{"minAppVersion":"0.2.2"}' };
    });
    const http = await bootWith(
      env({ buildEnv: buildEnvFor(false, { VITE_GENERATOR: 'http' }), fetch }),
    );
    await http.updates.checkOnStart();
    expect(urls).toEqual([`${SERVICE_DEV_ORIGIN}/v1/health`]);
    expect(http.updates.getState()).toMatchObject({ required: true, minVersion: '0.2.2' });

    const mock = await bootWith(env({ fetch }));
    await mock.updates.checkOnStart();
    expect(urls).toHaveLength(1);
    expect(mock.updates.getState().required).toBe(false);
  });

  it('the before-install step flushes the root storage', async () => {
    const flush = vi.fn(async () => {});
    const storage = { get: vi.fn(), set: vi.fn(), flush } as StorageAdapter;
    const handle = {
      info: { version: '0.3.0', notes: '' },
      download: async () => {},
      install: vi.fn(async () => {}),
    };
    const port = {
      selfUpdate: true,
      check: async () => handle,
      relaunch: async () => {},
      openDownloadPage: async () => {},
    };
    const { updates } = await bootWith(
      nativeEnv({ openNativeStorage: async () => storage, nativeUpdaterPort: async () => port }),
    );
    await updates.install();
    expect(flush).toHaveBeenCalledTimes(1);
    expect(flush.mock.invocationCallOrder[0]).toBeLessThan(
      handle.install.mock.invocationCallOrder[0],
    );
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
