// @vitest-environment node
// The fake service is what every HTTP test and manual run talks to, so its account flows,
// CORS and version rules are checked here through the real client.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createFakeService, type FakeService } from '../../../tools/fake-service/server.mjs';
import { AppError } from '../../core/errors';
import { createAccountClient, platformTransport } from '../service-clients';
import { countingIds } from './fixtures';

let fake: FakeService;
beforeAll(async () => {
  fake = await createFakeService({ quota: { lessonPlans: 1 } });
});
afterAll(async () => {
  await fake.close();
});

const account = (appVersion = '0.2.1') =>
  createAccountClient({
    baseUrl: fake.url,
    fetch: platformTransport,
    ids: countingIds(),
    appVersion,
  });
const open = { auth: false, keepCodes: ['VALIDATION_ERROR'] } as const;

async function code(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    if (e instanceof AppError) return e.code;
    throw e;
  }
  return 'ok';
}

const CONTEXT = {
  subject: 'Toan',
  grade: 12,
  bookSeries: 'KNTT',
  lesson: { id: 'L', title: 'Bài' },
  periods: 2,
  yccd: [{ code: 'Y', text: 'Biết', cognitiveLevel: 'biet' }],
  digitalCompetencies: [],
  digitalTools: [],
  methods: Object.fromEntries(
    ['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'].map((k) => [
      k,
      { code: 'tro_choi', label: 'Trò chơi' },
    ]),
  ),
};

interface Tokens {
  accessToken: string;
  refreshToken: string;
  user: { email: string; hasPassword: boolean };
}

describe('accounts', () => {
  it('registers, signs in, renews, reads the account and signs out', async () => {
    const c = account();
    const reg = (await c.post(
      '/v1/auth/register',
      { email: 'lan@example.vn', password: 'matkhau123', fullName: 'Lan' },
      open,
    )) as Tokens;
    expect(reg.user).toMatchObject({ email: 'lan@example.vn', hasPassword: true });

    const login = (await c.post(
      '/v1/auth/login',
      { email: 'LAN@example.vn', password: 'matkhau123' },
      open,
    )) as Tokens;
    const renewed = (await c.post(
      '/v1/auth/refresh',
      { refreshToken: login.refreshToken },
      open,
    )) as Tokens;
    expect(renewed.accessToken).not.toBe(login.accessToken);

    const me = await c.request('GET', '/v1/me', undefined, {
      auth: false,
      bearer: renewed.accessToken,
    });
    expect(me).toMatchObject({
      user: { email: 'lan@example.vn' },
      quota: { lessonPlans: { used: 0, limit: 1 }, exams: { used: 0, limit: 50 } },
    });

    await expect(
      c.post('/v1/auth/logout', { refreshToken: login.refreshToken }, open),
    ).resolves.toBeNull();
    expect(await code(c.post('/v1/auth/refresh', { refreshToken: login.refreshToken }, open))).toBe(
      'UNAUTHENTICATED',
    );
  });

  it.each([
    [
      'a taken address',
      '/v1/auth/register',
      { email: 'lan@example.vn', password: 'matkhau123', fullName: 'X' },
      'EMAIL_TAKEN',
    ],
    [
      'a short password',
      '/v1/auth/register',
      { email: 'mai@example.vn', password: 'ngan', fullName: 'Mai' },
      'VALIDATION_ERROR',
    ],
    [
      'a wrong password',
      '/v1/auth/login',
      { email: 'lan@example.vn', password: 'sai-mat-khau' },
      'INVALID_CREDENTIALS',
    ],
    [
      'Google while it is off',
      '/v1/auth/google',
      { code: 'c', codeVerifier: 'v', redirectUri: 'http://127.0.0.1:1/' },
      'AUTH_NOT_CONFIGURED',
    ],
    [
      'a wrong reset code',
      '/v1/auth/password/reset',
      { email: 'lan@example.vn', code: '000000', newPassword: 'matkhau456' },
      'INVALID_RESET_CODE',
    ],
  ])('refuses %s', async (_name, path, body, expected) => {
    expect(await code(account().post(path, body, open))).toBe(expected);
  });

  it('resets a forgotten password with the mailed code', async () => {
    const c = account();
    await c.post('/v1/auth/password/forgot', { email: 'lan@example.vn' }, open);
    const resetCode = fake.resetCodeFor('lan@example.vn');
    expect(resetCode).toMatch(/^\d{6}$/);
    await c.post(
      '/v1/auth/password/reset',
      { email: 'lan@example.vn', code: resetCode, newPassword: 'matkhau456' },
      open,
    );
    expect(
      await code(
        c.post('/v1/auth/login', { email: 'lan@example.vn', password: 'matkhau456' }, open),
      ),
    ).toBe('ok');
  });

  it('deletes an account only with the right confirmation', async () => {
    const c = account();
    fake.addUser({ email: 'xoa@example.vn', password: 'matkhau123', fullName: 'Xoá' });
    const { accessToken } = fake.signIn('xoa@example.vn');
    const del = (body: unknown) =>
      c.request('DELETE', '/v1/me', body, { auth: false, bearer: accessToken });
    expect(await code(del({ password: 'sai' }))).toBe('INVALID_CREDENTIALS');
    expect(await code(del({ confirmEmail: 'khac@example.vn' }))).toBe('GENERATION_FAILED');
    expect(await code(del({ confirmEmail: ' XOA@example.vn ' }))).toBe('ok');
    expect(
      await code(c.request('GET', '/v1/me', undefined, { auth: false, bearer: accessToken })),
    ).toBe('UNAUTHENTICATED');
  });

  it('refuses an expired access token with 401 TOKEN_EXPIRED', async () => {
    fake.addUser({ email: 'het@example.vn', password: 'matkhau123', fullName: 'Hết' });
    const { accessToken } = fake.signIn('het@example.vn');
    fake.expireAccessTokens();
    const res = await fetch(`${fake.url}/v1/me`, {
      headers: { Authorization: `Bearer ${accessToken}` },
    });
    expect(res.status).toBe(401);
    expect(await res.json()).toMatchObject({ error: { code: 'TOKEN_EXPIRED' } });
  });
});

describe('service rules', () => {
  it('counts lesson plans against the daily limit', async () => {
    fake.addUser({ email: 'quota@example.vn', password: 'matkhau123', fullName: 'Q' });
    const { accessToken } = fake.signIn('quota@example.vn');
    const call = () => account().post('/v1/lesson-plan/overview', CONTEXT, { bearer: accessToken });
    expect(await code(call())).toBe('ok');
    expect(await code(call())).toBe('QUOTA_EXCEEDED');
  });

  it('a call refused by one daily limit counts against none', async () => {
    const tight = await createFakeService({
      users: [{ email: 'gv@example.vn', password: 'matkhau123', fullName: 'GV' }],
      quota: { sectionRequests: 2 },
    });
    try {
      const c = createAccountClient({
        baseUrl: tight.url,
        fetch: platformTransport,
        ids: countingIds(),
        appVersion: '0.2.1',
      });
      const bearer = { bearer: tight.signIn('gv@example.vn').accessToken };
      const question = (examSessionId: string) => ({
        examSessionId,
        subject: 'Toan',
        grade: 12,
        slot: {
          key: 'p1·L·biet·1',
          part: 'p1',
          lessonId: 'L',
          lessonTitle: 'Bài',
          levels: ['biet'],
          number: 1,
        },
        yccd: [],
        variant: 0,
      });
      expect(await code(c.post('/v1/lesson-plan/overview', CONTEXT, bearer))).toBe('ok');
      expect(await code(c.post('/v1/exam/question', question('exam-a'), bearer))).toBe('ok');
      expect(await code(c.post('/v1/lesson-plan/overview', CONTEXT, bearer))).toBe(
        'QUOTA_EXCEEDED',
      );
      expect(await code(c.post('/v1/exam/question', question('exam-b'), bearer))).toBe(
        'QUOTA_EXCEEDED',
      );
      expect(await c.request('GET', '/v1/me', undefined, bearer)).toMatchObject({
        quota: { lessonPlans: { used: 1 }, exams: { used: 1 }, sectionRequests: { used: 2 } },
      });
    } finally {
      await tight.close();
    }
  });

  it('demands an update from an app older than the minimum version, but reports it on /v1/health', async () => {
    fake.setMinAppVersion('0.3.0');
    try {
      await expect(account('0.2.1').request('GET', '/v1/health')).resolves.toEqual({
        status: 'ok',
        minAppVersion: '0.3.0',
      });
      expect(
        await code(account('0.2.1').request('GET', '/v1/auth/providers', undefined, open)),
      ).toBe('APP_UPDATE_REQUIRED');
      expect(
        await code(account('0.3.0').request('GET', '/v1/auth/providers', undefined, open)),
      ).toBe('ok');
    } finally {
      fake.setMinAppVersion(null);
    }
  });

  it.each([
    ['mentaro://localhost', true],
    ['http://localhost:1420', true],
    ['http://127.0.0.1:4173', true],
    ['http://evil.example', false],
  ])('CORS for %s: %s', async (origin, allowed) => {
    const pre = await fetch(`${fake.url}/v1/me`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET' },
    });
    expect(pre.headers.get('access-control-allow-origin')).toBe(allowed ? origin : null);
    if (allowed) expect(pre.headers.get('access-control-allow-headers')).toMatch(/X-Request-Id/);
  });

  it('serves the update feed', async () => {
    const feed = (await (await fetch(`${fake.url}/updates/latest.json`)).json()) as Record<
      string,
      unknown
    >;
    expect(feed).toMatchObject({
      version: '0.2.1',
      platforms: { 'windows-x86_64': { signature: '' } },
    });
  });

  it('holds every reply but a preflight for the set latency', async () => {
    const timed = async (init?: RequestInit) => {
      const t0 = performance.now();
      await (await fetch(`${fake.url}/v1/health`, init)).arrayBuffer();
      return performance.now() - t0;
    };
    fake.setLatency(400);
    try {
      expect(await timed()).toBeGreaterThanOrEqual(395);
      const preflight = {
        method: 'OPTIONS',
        headers: { Origin: 'mentaro://localhost', 'Access-Control-Request-Method': 'GET' },
      };
      expect(await timed(preflight)).toBeLessThan(395);
    } finally {
      fake.setLatency(0);
    }
    expect(await timed()).toBeLessThan(395);
  });
});
