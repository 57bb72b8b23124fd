import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootWith, defaultBootEnvironment, type BootEnvironment } from './boot';
import { BOOT_FAILURE_SENTENCE, showBootFailure } from './boot-failure';
import { lessonPlanRequest, questionRequest } from '../api/testing/fixtures';
import { buildEnvFor, type BuildSettings } from './build-env';
import { AppError } from './errors';
import { SERVICE_DEV_ORIGIN, SERVICE_ORIGIN } from './identity';
import { useServices } from './services';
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
    expect(services.auth.getState()).toMatchObject({ status: 'signedIn', expired: false });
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
