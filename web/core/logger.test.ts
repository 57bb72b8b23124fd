import { describe, expect, it, vi } from 'vitest';
import { AppError } from './errors';
import { createLogger, formatLogLine, logTimestamp } from './logger';
import { randomIds } from './ids';

const RUN = '11111111-2222-4333-8444-555555555555';

describe('logTimestamp', () => {
  it.each([
    ['2026-12-31T20:00:00.000Z', '2027-01-01T03:00:00.000+07:00'],
    ['2026-03-01T02:15:02.345Z', '2026-03-01T09:15:02.345+07:00'],
    ['2024-02-28T17:00:00.001Z', '2024-02-29T00:00:00.001+07:00'],
  ])('%s → %s', (instant, expected) => {
    expect(logTimestamp(new Date(instant))).toBe(expected);
  });
});

describe('log lines', () => {
  const at = new Date('2026-12-31T20:00:00.000Z');

  it.each([
    [
      'keys in order, event fields in their own order',
      'info',
      'generator-selected',
      { mode: 'mock', baseUrl: '' },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"info","msg":"generator-selected","requestId":"${RUN}","mode":"mock","baseUrl":""}`,
    ],
    [
      "an event's own requestId takes the fourth place, even when empty",
      'info',
      'session-expired',
      { code: 'SESSION_EXPIRED', requestId: '' },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"info","msg":"session-expired","requestId":"","code":"SESSION_EXPIRED"}`,
    ],
    [
      'absent fields dropped, null kept',
      'info',
      'open-draft-discard-changes',
      { kind: 'exam', draftId: 'd1', discardedId: null, extra: undefined },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"info","msg":"open-draft-discard-changes","requestId":"${RUN}","kind":"exam","draftId":"d1","discardedId":null}`,
    ],
    [
      'a null error or cause stays null, not the text "null"',
      'error',
      'shutdown-step-failed',
      { step: 'flush', code: 'SHUTDOWN_FAILED', error: null, cause: null },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"error","msg":"shutdown-step-failed","requestId":"${RUN}","step":"flush","code":"SHUTDOWN_FAILED","error":null,"cause":null}`,
    ],
    [
      'numbers and booleans stay JSON values',
      'warn',
      'update-check-failed',
      { cause: 'offline', manual: true },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"warn","msg":"update-check-failed","requestId":"${RUN}","cause":"offline","manual":true}`,
    ],
    [
      'ts, level and msg cannot be overridden by an event',
      'error',
      'docx-build-failed',
      { ts: 'x', level: 'info', msg: 'y', code: 'EXPORT_BUILD_FAILED' },
      `{"ts":"2027-01-01T03:00:00.000+07:00","level":"error","msg":"docx-build-failed","requestId":"${RUN}","code":"EXPORT_BUILD_FAILED"}`,
    ],
  ] as const)('%s', (_name, level, msg, fields, expected) => {
    expect(formatLogLine(at, level, msg, RUN, fields)).toBe(expected);
  });

  it('writes failures as "Name: message" and cuts error fields to 80 characters', () => {
    const long = 'x'.repeat(200);
    const line = JSON.parse(
      formatLogLine(at, 'error', 'session-save-failed', RUN, {
        error: new AppError('SESSION_EXPIRED', long),
      }),
    );
    expect(line.error).toBe(('AppError: ' + long).slice(0, 80));
    expect(line.error).toHaveLength(80);

    const plain = JSON.parse(
      formatLogLine(at, 'warn', 'keyring-unavailable', RUN, { op: 'get', error: 'no keyring' }),
    );
    expect(plain.error).toBe('no keyring');

    const cause = JSON.parse(
      formatLogLine(at, 'error', 'draft-load-failed', RUN, {
        code: 'DRAFT_LOAD_FAILED',
        reason: 'storage',
        cause: new SyntaxError(long),
      }),
    );
    expect(cause.cause).toBe('SyntaxError: ' + long);
  });

  it('never writes a secret, whatever an event hands it', () => {
    const text = formatLogLine(at, 'info', 'signed-in', RUN, {
      method: 'password',
      password: 'hunter2',
      refreshToken: 'rt-secret',
      accessToken: 'at-secret',
      codeVerifier: 'pkce-secret',
      authCode: 'g-code',
      code: 'INVALID_CREDENTIALS',
      reply: {
        user: { id: 'u1' },
        accessToken: 'nested-at',
        tokens: [{ refreshToken: 'nested-rt' }],
      },
    });
    expect(text).not.toMatch(/hunter2|rt-secret|at-secret|pkce-secret|g-code|nested-at|nested-rt/);
    expect(JSON.parse(text)).toMatchObject({
      method: 'password',
      code: 'INVALID_CREDENTIALS',
      reply: { user: { id: 'u1' } },
    });
  });
});

describe('fields that JSON cannot hold', () => {
  const at = new Date('2026-12-31T20:00:00.000Z');
  const loop: Record<string, unknown> = { id: 'a' };
  loop.self = loop;
  const shared = { n: 1 };
  let deep: unknown = 'đáy';
  for (let i = 0; i < 100_000; i++) deep = [deep];
  const unreadable = {
    get message(): string {
      throw new Error('đọc lỗi');
    },
  };

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      'a loop back to an ancestor is marked',
      { detail: loop },
      { detail: { id: 'a', self: '[Circular]' } },
    ],
    [
      'a record seen twice but not in a loop is written twice',
      { a: shared, b: [shared] },
      { a: { n: 1 }, b: [{ n: 1 }] },
    ],
    [
      'BigInts are written as their digits',
      { count: 12345678901234567890n, nested: { n: -1n } },
      { count: '12345678901234567890', nested: { n: '-1' } },
    ],
    [
      'a value nested too deep is marked, the other fields stay',
      { code: 'X', detail: deep },
      { code: 'X', detail: '[unserialisable]' },
    ],
    [
      'a toJSON that throws is marked',
      {
        when: {
          toJSON: () => {
            throw new Error('x');
          },
        },
      },
      { when: '[unserialisable]' },
    ],
    [
      'a failure whose text cannot be read is marked',
      { cause: unreadable, error: Object.create(null) },
      { cause: '[unserialisable]', error: '[unserialisable]' },
    ],
    [
      'a secret inside a loop is still left out',
      { reply: { user: loop, accessToken: 'bí mật' } },
      { reply: { user: { id: 'a', self: '[Circular]' } } },
    ],
  ])('%s', (_name, fields, expected) => {
    const line = JSON.parse(formatLogLine(at, 'error', 'docx-export-failed', RUN, fields));
    expect(line).toEqual({
      ts: '2027-01-01T03:00:00.000+07:00',
      level: 'error',
      msg: 'docx-export-failed',
      requestId: RUN,
      ...expected,
    });
  });

  it('a log call never throws, not even when the fields or the sink fail', () => {
    const lines: string[] = [];
    const hostile = new Proxy(
      {},
      {
        ownKeys: () => {
          throw new Error('không liệt kê được');
        },
      },
    );
    const log = createLogger({ requestId: RUN, sink: (l) => lines.push(l) });
    expect(() => log.error('docx-export-failed', hostile)).not.toThrow();
    expect(JSON.parse(lines[0])).toMatchObject({
      msg: 'docx-export-failed',
      fields: '[unserialisable]',
    });

    const broken = createLogger({
      requestId: RUN,
      sink: () => {
        throw new Error('console đầy');
      },
    });
    expect(() => broken.info('app-boot', { runtime: 'browser' })).not.toThrow();
  });
});

describe('createLogger', () => {
  it('writes one line per call to its sink, all sharing the run id', () => {
    const lines: string[] = [];
    const log = createLogger({
      requestId: RUN,
      sink: (l) => lines.push(l),
      now: () => new Date(0),
    });
    log.info('app-boot', { runtime: 'browser' });
    log.warn('ui-prefs-load-failed');
    log.error('update-install-failed', { code: 'UPDATE_DOWNLOAD_FAILED', cause: 'x' });
    expect(lines.map((l) => JSON.parse(l).level)).toEqual(['info', 'warn', 'error']);
    expect(new Set(lines.map((l) => JSON.parse(l).requestId))).toEqual(new Set([RUN]));
    expect(lines.every((l) => !l.includes('\n'))).toBe(true);
  });

  it('writes to the console log channel by default, every level alike', () => {
    const spy = vi.spyOn(console, 'log').mockImplementation(() => {});
    createLogger({ requestId: RUN }).error('signed-out');
    expect(spy).toHaveBeenCalledTimes(1);
    expect(JSON.parse(spy.mock.calls[0][0] as string).msg).toBe('signed-out');
    spy.mockRestore();
  });
});

describe('Ids', () => {
  it('gives distinct version-4 UUIDs in lower case', () => {
    const a = randomIds.next();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(randomIds.next()).not.toBe(a);
  });
});
