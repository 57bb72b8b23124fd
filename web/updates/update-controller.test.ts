// @vitest-environment node
import { afterAll, beforeAll, afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeService, type FakeService } from '../../tools/fake-service/server.mjs';
import { createAccountClient, platformTransport } from '../api/service-clients';
import { countingIds } from '../api/testing/fixtures';
import type { Logger } from '../core/logger';
import { fetchMinAppVersion } from './min-app-version';
import {
  createUpdateController,
  installFailureText,
  type UpdateControllerOptions,
  type UpdateState,
} from './update-controller';
import { UpdateFailure, type UpdateFailureCode } from './update-failure';
import { noopUpdaterPort, type UpdateHandle, type UpdaterPort } from './updater-port';
import { isOlder } from './version';

type Line = { level: string; msg: string; fields?: Record<string, unknown> };

function recorder() {
  const lines: Line[] = [];
  const logger: Logger = {
    info: (msg, fields) => lines.push({ level: 'info', msg, fields }),
    warn: (msg, fields) => lines.push({ level: 'warn', msg, fields }),
    error: (msg, fields) => lines.push({ level: 'error', msg, fields }),
  };
  return { lines, logger };
}

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An update handle whose download reports the given progress, and records its steps. */
function handle(version = '0.3.0', over: Partial<UpdateHandle> = {}) {
  const steps: string[] = [];
  const h: UpdateHandle = {
    info: { version, notes: 'Sửa lỗi' },
    download: async (onProgress) => {
      steps.push('download');
      onProgress(null);
      onProgress(40);
      onProgress(100);
    },
    install: async () => {
      steps.push('install');
    },
    ...over,
  };
  return { h, steps };
}

function port(over: Partial<UpdaterPort> = {}): UpdaterPort {
  return {
    selfUpdate: true,
    check: async () => null,
    relaunch: async () => {},
    openDownloadPage: async () => {},
    ...over,
  };
}

function setup(over: Partial<UpdateControllerOptions> = {}) {
  const { lines, logger } = recorder();
  const controller = createUpdateController({
    port: port(),
    currentVersion: '0.2.1',
    logger,
    ...over,
  });
  const states: UpdateState[] = [];
  controller.subscribe(() => states.push(controller.getState()));
  return { controller, lines, states };
}

describe('isOlder', () => {
  it.each<[string, string, boolean]>([
    ['0.2.1', '0.2.10', true],
    ['0.2.1', '0.3.0', true],
    ['0.2.1', '1.0.0', true],
    ['0.2.9', '0.2.10', true],
    ['0.2.1', '0.2.1', false],
    ['0.2.1', '0.2.1-beta', false],
    ['0.2.1-beta', '0.2.1', false],
    ['0.2.2', '0.2.1', false],
    ['1.0.0', '0.9.9', false],
    ['0.2.1', 'v0.3.0', false],
    ['0.2.1', '', false],
    ['  0.2.1  ', '0.2.2', true],
    ['dev', '0.2.2', true],
    ['dev', 'v1', false],
    ['0.2', '0.2.1', true],
  ])('%j older than %j: %s', (a, b, older) => {
    expect(isOlder(a, b)).toBe(older);
  });
});

describe('the service minimum (GET /v1/health against the fake service)', () => {
  let fake: FakeService;
  beforeAll(async () => {
    fake = await createFakeService();
  });
  afterAll(async () => {
    await fake.close();
  });
  afterEach(() => {
    fake.clearScripts();
    fake.clearRequests();
  });

  const health = () =>
    fetchMinAppVersion(
      createAccountClient({
        baseUrl: fake.url,
        fetch: platformTransport,
        ids: countingIds(),
        appVersion: '0.2.1',
      }),
    );

  type Reply = { status: number; body?: unknown; raw?: string };
  it.each<[string, Reply, string | null | 'fails']>([
    ['no member', { status: 200, body: { status: 'ok' } }, null],
    ['null', { status: 200, body: { minAppVersion: null } }, null],
    ['empty text', { status: 200, body: { minAppVersion: '' } }, null],
    ['the current version', { status: 200, body: { minAppVersion: '0.2.1' } }, null],
    ['an older version', { status: 200, body: { minAppVersion: '0.1.9' } }, null],
    ['0.2.2', { status: 200, body: { minAppVersion: '0.2.2' } }, '0.2.2'],
    ['0.3.0-beta', { status: 200, body: { minAppVersion: '0.3.0-beta' } }, '0.3.0-beta'],
    ['a number', { status: 200, body: { minAppVersion: 22 } }, 'fails'],
    ['not JSON', { status: 200, raw: '<html>' }, 'fails'],
    ['JSON null', { status: 200, raw: 'null' }, 'fails'],
    ['a list', { status: 200, body: ['0.2.2'] }, 'fails'],
    ['500', { status: 500, body: { minAppVersion: '0.2.2' } }, 'fails'],
    [
      'APP_UPDATE_REQUIRED',
      { status: 426, body: { error: { code: 'APP_UPDATE_REQUIRED', minVersion: '0.9.0' } } },
      'fails',
    ],
  ])('a reply with %s', async (_name, reply, expected) => {
    fake.script('/v1/health', reply);
    const { controller, lines } = setup({ minVersion: health });
    await controller.checkOnStart();
    const state = controller.getState();
    expect(fake.requestsTo('/v1/health')).toHaveLength(1);
    if (expected === 'fails') {
      expect(state.required).toBe(false);
      expect(lines).toEqual([
        {
          level: 'warn',
          msg: 'update-min-version-check-failed',
          fields: { cause: expect.anything() },
        },
      ]);
    } else if (expected === null || !isOlder('0.2.1', expected)) {
      expect(state).toMatchObject({ required: false, minVersion: null });
      expect(lines).toEqual([]);
    } else {
      expect(state).toMatchObject({ required: true, minVersion: expected });
      expect(lines).toEqual([
        {
          level: 'warn',
          msg: 'update-required',
          fields: { minVersion: expected, currentVersion: '0.2.1' },
        },
      ]);
    }
  });

  it('the normal health answer of the fake names its minimum', async () => {
    fake.setMinAppVersion('0.2.2');
    try {
      const { controller } = setup({ minVersion: health });
      await controller.checkOnStart();
      expect(controller.getState()).toMatchObject({ required: true, minVersion: '0.2.2' });
    } finally {
      fake.setMinAppVersion(null);
    }
  });

  it('a network failure fails the query and only logs', async () => {
    const dead = await createFakeService();
    const url = dead.url;
    await dead.close();
    const { controller, lines } = setup({
      minVersion: () =>
        fetchMinAppVersion(
          createAccountClient({
            baseUrl: url,
            fetch: platformTransport,
            ids: countingIds(),
            appVersion: '0.2.1',
          }),
        ),
    });
    await controller.checkOnStart();
    expect(controller.getState().required).toBe(false);
    expect(lines.map((l) => l.msg)).toEqual(['update-min-version-check-failed']);
  });
});

describe('start-up check', () => {
  it('asks the feed and the minimum at the same time and finishes when both have', async () => {
    const feed = deferred<UpdateHandle | null>();
    const min = deferred<string | null>();
    const { h } = handle();
    const started: string[] = [];
    const { controller, lines } = setup({
      port: port({ check: () => (started.push('feed'), feed.promise) }),
      minVersion: () => (started.push('min'), min.promise),
    });
    let done = false;
    const run = controller.checkOnStart().then(() => (done = true));
    expect(started).toEqual(['feed', 'min']);
    feed.resolve(h);
    await new Promise((r) => setTimeout(r, 0));
    expect(controller.getState()).toMatchObject({ phase: 'available', info: h.info });
    expect(done).toBe(false);
    min.resolve('0.2.2');
    await run;
    expect(controller.getState()).toMatchObject({ required: true, minVersion: '0.2.2' });
    expect(lines.map((l) => l.msg)).toEqual(['update-available', 'update-required']);
    expect(lines[0].fields).toEqual({ version: '0.3.0' });
  });

  it('nothing found or a failed feed changes nothing; the failure is logged as a warning', async () => {
    const { controller, lines, states } = setup();
    await controller.checkOnStart();
    expect(states).toEqual([]);
    const failing = setup({ port: port({ check: () => Promise.reject('mạng hỏng') }) });
    await failing.controller.checkOnStart();
    expect(failing.states).toEqual([]);
    expect(failing.controller.getState().phase).toBe('idle');
    expect(failing.lines).toEqual([
      { level: 'warn', msg: 'update-check-failed', fields: { cause: 'mạng hỏng' } },
    ]);
    expect(lines).toEqual([]);
  });
});

describe('require and dismiss', () => {
  it('require twice with the same version logs once; a new version logs again', () => {
    const { controller, lines, states } = setup();
    controller.require('0.2.2', 'req-1');
    controller.require('0.2.2', 'req-2');
    expect(lines).toEqual([
      {
        level: 'warn',
        msg: 'update-required',
        fields: { minVersion: '0.2.2', currentVersion: '0.2.1', requestId: 'req-1' },
      },
    ]);
    expect(states).toHaveLength(1);
    controller.require('0.2.3');
    expect(lines).toHaveLength(2);
    expect(lines[1].fields).toEqual({ minVersion: '0.2.3', currentVersion: '0.2.1' });
    expect(controller.getState().minVersion).toBe('0.2.3');
  });

  it('without a version: minVersion null, a second identical answer logs nothing; a later null keeps a known minimum', () => {
    const { controller, lines } = setup();
    controller.require(null, 'a');
    controller.require(null, 'b');
    expect(controller.getState()).toMatchObject({ required: true, minVersion: null });
    expect(lines).toHaveLength(1);
    expect(lines[0].fields).toEqual({ minVersion: '', currentVersion: '0.2.1', requestId: 'a' });
    controller.require('0.2.2');
    controller.require(null);
    expect(controller.getState()).toMatchObject({ required: true, minVersion: '0.2.2' });
  });

  it('dismiss puts the banner aside, but not while an update is required', () => {
    const { controller, states } = setup();
    controller.dismiss();
    expect(controller.getState().dismissed).toBe(true);
    const required = setup();
    required.controller.require('0.2.2');
    required.controller.dismiss();
    expect(required.controller.getState().dismissed).toBe(false);
    expect(required.states).toHaveLength(1);
    expect(states).toHaveLength(1);
  });
});

describe('manual check', () => {
  it('checking, then available (banner back), up to date, or failed', async () => {
    const { h } = handle('0.3.0');
    const answers: Array<() => Promise<UpdateHandle | null>> = [
      async () => h,
      async () => null,
      () => Promise.reject(new Error('quá hạn')),
    ];
    const { controller, lines, states } = setup({
      port: port({ check: () => answers.shift()!() }),
    });
    controller.dismiss();
    await controller.checkNow();
    expect(states.map((s) => s.phase)).toEqual(['idle', 'checking', 'available']);
    expect(controller.getState()).toMatchObject({ info: h.info, dismissed: false });
    await controller.checkNow();
    expect(controller.getState().phase).toBe('upToDate');
    await controller.checkNow();
    expect(controller.getState().phase).toBe('checkFailed');
    expect(lines.at(-1)).toEqual({
      level: 'warn',
      msg: 'update-check-failed',
      fields: { cause: expect.any(Error), manual: true },
    });
  });

  it('does nothing while checking or while busy', async () => {
    const feed = deferred<UpdateHandle | null>();
    const check = vi.fn(() => feed.promise);
    const { controller } = setup({ port: port({ check }) });
    const first = controller.checkNow();
    await controller.checkNow();
    expect(check).toHaveBeenCalledTimes(1);
    feed.resolve(null);
    await first;
  });
});

describe('install', () => {
  it('downloads with progress, flushes, installs, logs and relaunches', async () => {
    const order: string[] = [];
    const { h, steps } = handle();
    const relaunch = vi.fn(async () => void order.push('relaunch'));
    const { controller, lines, states } = setup({
      port: port({ check: async () => h, relaunch }),
      beforeInstall: async () => void order.push('flush'),
    });
    await controller.checkOnStart();
    states.length = 0;
    await controller.install();
    expect(states.map((s) => [s.phase, s.percent])).toEqual([
      ['downloading', null],
      ['downloading', null],
      ['downloading', 40],
      ['downloading', 100],
      ['restarting', 100],
    ]);
    expect(steps).toEqual(['download', 'install']);
    expect(order).toEqual(['flush', 'relaunch']);
    expect(lines.map((l) => [l.msg, l.fields])).toEqual([
      ['update-available', { version: '0.3.0' }],
      ['update-download-started', { version: '0.3.0' }],
      ['update-installed', { version: '0.3.0' }],
    ]);
  });

  it('without an earlier find it checks once more; nothing there is UPDATE_NOT_FOUND', async () => {
    const check = vi.fn(async () => null);
    const { controller, lines } = setup({ port: port({ check }) });
    await controller.install();
    expect(check).toHaveBeenCalledTimes(1);
    expect(controller.getState()).toMatchObject({
      phase: 'failed',
      error: 'Không cập nhật được: máy chủ chưa có bản mới, thử lại sau.',
    });
    expect(lines).toEqual([
      {
        level: 'error',
        msg: 'update-install-failed',
        fields: { code: 'UPDATE_NOT_FOUND', cause: expect.any(Error) },
      },
    ]);
    // Found on the second check: info comes from it.
    const { h } = handle('0.4.0');
    check.mockResolvedValueOnce(h as never);
    await controller.install();
    expect(controller.getState()).toMatchObject({ phase: 'restarting', info: h.info });
  });

  const SIGNATURE_TEXT =
    'Không cập nhật được: bản cập nhật không hợp lệ (sai chữ ký). Vui lòng báo hỗ trợ.';
  const NETWORK_TEXT =
    'Không cập nhật được: lỗi mạng khi tải bản mới, kiểm tra kết nối rồi thử lại.';
  const PERMISSION_TEXT =
    'Không cập nhật được: không có quyền ghi vào thư mục cài đặt của ứng dụng. Hãy nhờ người quản trị máy cài bản mới.';
  const DISK_FULL_TEXT =
    'Không cập nhật được: ổ đĩa đã đầy. Hãy giải phóng bớt dung lượng rồi thử lại.';
  const INSTALL_TEXT = 'Không cập nhật được: không cài được bản mới, thử lại sau.';
  const failure = (code: UpdateFailureCode, text: string) =>
    new UpdateFailure(code, `${code}: ${text}`);

  it.each<[string, 'download' | 'install', unknown, string]>([
    [
      'a refused signature',
      'download',
      failure('UPDATE_SIGNATURE_INVALID', 'chữ ký minisign bị từ chối: chữ ký không khớp với tệp'),
      SIGNATURE_TEXT,
    ],
    [
      'a refused signature at install',
      'install',
      failure('UPDATE_SIGNATURE_INVALID', 'chữ ký minisign bị từ chối: lời chú tin cậy'),
      SIGNATURE_TEXT,
    ],
    [
      'a network failure',
      'download',
      failure('UPDATE_DOWNLOAD_FAILED', 'không tải được https://x: Connection refused'),
      NETWORK_TEXT,
    ],
    [
      '"signature" in a text without a code is not a signature failure',
      'download',
      new Error('không tải được https://x/signature/app: Connection refused'),
      NETWORK_TEXT,
    ],
    [
      'a full disk while downloading',
      'download',
      failure('UPDATE_DISK_FULL', 'không ghi được tệp tải về: No space left on device'),
      DISK_FULL_TEXT,
    ],
    [
      'an install folder that cannot be written',
      'install',
      failure('UPDATE_NO_PERMISSION', 'không ghi được vào thư mục cài đặt /opt: Permission denied'),
      PERMISSION_TEXT,
    ],
    [
      'a full disk while installing',
      'install',
      failure('UPDATE_DISK_FULL', 'không ghi được bản mới cho /opt/app: No space left on device'),
      DISK_FULL_TEXT,
    ],
    ['an install failure without a code', 'install', 'SIGNATURE?', INSTALL_TEXT],
  ])('%s (%s) shows its own sentence', async (_name, step, reason, text) => {
    const relaunch = vi.fn(async () => {});
    const { h, steps } = handle('0.3.0', { [step]: () => Promise.reject(reason) });
    const beforeInstall = vi.fn(async () => {});
    const { controller, lines } = setup({
      port: port({ check: async () => h, relaunch }),
      beforeInstall,
    });
    await controller.install();
    expect(controller.getState()).toMatchObject({ phase: 'failed', error: text });
    expect(steps).toEqual(step === 'download' ? [] : ['download']);
    expect(beforeInstall).toHaveBeenCalledTimes(step === 'download' ? 0 : 1);
    expect(relaunch).not.toHaveBeenCalled();
    expect(lines.at(-1)).toMatchObject({ level: 'error', msg: 'update-install-failed' });
    expect(text).toBe(
      installFailureText((lines.at(-1)!.fields as { code: UpdateFailureCode }).code),
    );
  });

  it('a failed restart after the install says so; a retry restarts without downloading again', async () => {
    const { h, steps } = handle();
    const relaunch = vi
      .fn<() => Promise<void>>()
      .mockRejectedValueOnce('không khởi động lại được: No such file or directory')
      .mockResolvedValueOnce(undefined);
    const { controller, lines, states } = setup({ port: port({ check: async () => h, relaunch }) });
    await controller.install();
    expect(controller.getState()).toMatchObject({
      phase: 'failed',
      error: 'Đã cài bản mới nhưng ứng dụng không tự mở lại được. Hãy đóng rồi mở lại ứng dụng.',
    });
    expect(lines.slice(-2).map((l) => [l.msg, l.fields])).toEqual([
      ['update-installed', { version: '0.3.0' }],
      [
        'update-install-failed',
        {
          code: 'UPDATE_RELAUNCH_FAILED',
          cause: 'không khởi động lại được: No such file or directory',
        },
      ],
    ]);
    states.length = 0;
    await controller.install();
    expect(steps).toEqual(['download', 'install']);
    expect(relaunch).toHaveBeenCalledTimes(2);
    expect(states.map((s) => [s.phase, s.error])).toEqual([['restarting', null]]);
  });

  it('a failed flush stops the update: nothing installed; a retry downloads again without a check', async () => {
    const { h, steps } = handle();
    const check = vi.fn(async () => h);
    const beforeInstall = vi.fn().mockRejectedValueOnce(new Error('đĩa đầy'));
    const relaunch = vi.fn(async () => {});
    const { controller, lines } = setup({ port: port({ check, relaunch }), beforeInstall });
    await controller.install();
    expect(steps).toEqual(['download']);
    expect(relaunch).not.toHaveBeenCalled();
    // Not the network sentence: the download went well, saving did not.
    expect(controller.getState()).toMatchObject({ phase: 'failed', error: INSTALL_TEXT });
    expect(lines.at(-1)?.fields).toMatchObject({ code: 'UPDATE_INSTALL_FAILED' });
    await controller.install();
    expect(check).toHaveBeenCalledTimes(1);
    expect(steps).toEqual(['download', 'download', 'install']);
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it('a second install, or a manual check, while one runs does nothing', async () => {
    const gate = deferred();
    const { h } = handle('0.3.0', { download: () => gate.promise });
    const check = vi.fn(async () => h);
    const { controller } = setup({ port: port({ check }) });
    await controller.checkOnStart();
    const first = controller.install();
    await controller.install();
    await controller.checkNow();
    expect(controller.getState().phase).toBe('downloading');
    expect(check).toHaveBeenCalledTimes(1);
    // A start-up check that ends during the download does not take the phase away.
    await controller.checkOnStart();
    expect(controller.getState().phase).toBe('downloading');
    gate.resolve();
    await first;
  });

  it('without self-update it opens the download page; a failure names the page to visit', async () => {
    const openDownloadPage = vi.fn(async () => {});
    const ok = setup({ port: port({ selfUpdate: false, openDownloadPage }) });
    await ok.controller.install();
    expect(openDownloadPage).toHaveBeenCalledTimes(1);
    expect(ok.states).toEqual([]);

    const failing = setup({
      port: port({ selfUpdate: false, openDownloadPage: () => Promise.reject('no browser') }),
    });
    await failing.controller.install();
    expect(failing.controller.getState()).toMatchObject({
      phase: 'failed',
      error:
        'Không mở được trang tải. Mở trình duyệt và vào api.norvane.vn/updates/ để tải bản mới.',
    });
    expect(failing.lines).toEqual([
      { level: 'error', msg: 'update-open-download-page-failed', fields: { cause: 'no browser' } },
    ]);
  });

  it('in the browser runtime (no-op port) nothing is found and the download button does nothing', async () => {
    const { controller, states, lines } = setup({ port: noopUpdaterPort });
    await controller.checkOnStart();
    await controller.checkNow();
    expect(controller.getState()).toMatchObject({
      selfUpdate: false,
      phase: 'upToDate',
      info: null,
    });
    states.length = 0;
    await controller.install();
    expect(states).toEqual([]);
    expect(lines).toEqual([]);
  });
});
