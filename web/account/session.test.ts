// @vitest-environment node
// The session against the local fake service: renewal shared by concurrent callers, expiry
// versus a passing failure, the sign-out epoch, and checked replies.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createFakeService, type FakeService } from '../../tools/fake-service/server.mjs';
import { createApiClient } from '../api/client';
import { createAccountClient, platformTransport } from '../api/service-clients';
import { countingIds } from '../api/testing/fixtures';
import { AppError } from '../core/errors';
import { createLogger } from '../core/logger';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import { createAuthApi } from './auth-api';
import { createSessionManager, type SessionManager } from './session';
import { createStoreVault, SESSION_KEY } from './vault';

const TEACHER = { email: 'lan@example.vn', password: 'matkhau123', fullName: 'Nguyễn Thị Lan' };

let fake: FakeService;
let lines: Record<string, unknown>[];
let stored: Map<string, unknown>;

beforeAll(async () => {
  fake = await createFakeService({ users: [TEACHER] });
});
afterAll(() => fake.close());
beforeEach(() => {
  lines = [];
  stored = new Map();
});
afterEach(() => {
  fake.clearScripts();
  fake.clearRequests();
});

function memoryStorage(): StorageAdapter {
  return {
    get: async (k) => stored.get(k),
    set: async (k, v) => void stored.set(k, v),
    flush: async () => {},
  };
}

function session(): SessionManager {
  const api = createAuthApi(
    createAccountClient({
      baseUrl: fake.url,
      fetch: platformTransport,
      ids: countingIds('acct'),
      appVersion: '0.2.1',
    }),
  );
  const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });
  return createSessionManager({ api, vault: createStoreVault(memoryStorage()), logger });
}

async function signedIn(): Promise<SessionManager> {
  const s = session();
  await s.init();
  await s.login(` ${TEACHER.email} `, TEACHER.password);
  fake.clearRequests();
  lines = [];
  return s;
}

/** A generation call through the client that takes its tokens from the session. */
function generationClient(auth: SessionManager) {
  return createApiClient({
    baseUrl: fake.url,
    fetch: platformTransport,
    ids: countingIds('gen'),
    appVersion: '0.2.1',
    auth,
  });
}
const meThrough = (auth: SessionManager) =>
  generationClient(auth).request('GET', '/v1/me', undefined, {});

const failure = (p: Promise<unknown>) =>
  p.then(
    () => undefined,
    (e: unknown) => e,
  );
const msgs = () => lines.map((l) => l.msg);

describe('renewal', () => {
  it('three calls rejected at once share one renewal and all succeed with its token', async () => {
    const s = await signedIn();
    fake.expireAccessTokens();
    const answers = await Promise.all([meThrough(s), meThrough(s), meThrough(s)]);
    expect(
      answers.every((a) => (a as { user: { email: string } }).user.email === TEACHER.email),
    ).toBe(true);
    expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(1);
    const me = fake.requestsTo('/v1/me');
    expect(me).toHaveLength(6);
    // The three second attempts all carry the one renewed token.
    expect(new Set(me.slice(3).map((r) => r.headers.authorization)).size).toBe(1);
    expect(s.getState().status).toBe('signedIn');
  });

  it('three accessToken calls with no token held renew once and get the same token', async () => {
    const s = await signedIn();
    const held = await s.accessToken({ forceRefresh: true });
    fake.clearRequests();
    const s2 = session();
    stored.set(SESSION_KEY, stored.get(SESSION_KEY));
    await s2.init();
    const tokens = await Promise.all([s2.accessToken(), s2.accessToken(), s2.accessToken()]);
    expect(new Set(tokens).size).toBe(1);
    expect(tokens[0]).not.toBe(held);
    expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(1);
  });

  it('a previous token that is already outdated gets the held one without a call', async () => {
    const s = await signedIn();
    const held = await s.accessToken();
    expect(await s.refreshAccess('an-older-token')).toBe(held);
    expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(0);
  });

  it('a refused renewal ends the session as expired, keeps the user and clears the vault', async () => {
    const s = await signedIn();
    fake.script('/v1/auth/refresh', {
      status: 401,
      body: { error: { code: 'TOKEN_EXPIRED', message: 'hết hạn' } },
    });
    const error = await failure(s.refreshAccess());
    expect(error).toMatchObject({ code: 'SESSION_EXPIRED', message: 'máy chủ từ chối phiên' });
    expect((error as AppError).cause).toMatchObject({ code: 'TOKEN_EXPIRED' });
    expect(s.getState()).toEqual({
      status: 'signedOut',
      user: expect.objectContaining({ email: TEACHER.email }),
      expired: true,
    });
    expect(stored.get(SESSION_KEY)).toBeNull();
    expect(lines).toContainEqual(
      expect.objectContaining({
        msg: 'session-expired',
        code: 'TOKEN_EXPIRED',
        requestId: 'acct-2',
      }),
    );
  });

  it.each([
    ['a dropped connection', { drop: true } as const, 'NETWORK_ERROR'],
    ['a rate limit', { status: 429, body: { error: { code: 'RATE_LIMITED' } } }, 'RATE_LIMITED'],
    [
      'a reply of the wrong shape',
      { status: 200, body: { accessToken: 'a' } },
      'SERVICE_REPLY_INVALID',
    ],
  ])('%s during renewal leaves the teacher signed in', async (_, reply, code) => {
    const s = await signedIn();
    const before = s.getState();
    const saved = stored.get(SESSION_KEY);
    fake.script('/v1/auth/refresh', reply);
    expect(await failure(s.refreshAccess())).toMatchObject({ code });
    expect(s.getState()).toBe(before);
    expect(stored.get(SESSION_KEY)).toEqual(saved);
    // The refresh token is still held: the next renewal works.
    expect(await s.refreshAccess()).toEqual(expect.any(String));
  });

  it('sign-out during a renewal drops the renewed tokens: nothing saved, signed out for good', async () => {
    const s = await signedIn();
    // The renewal is answered with good tokens while the sign-out is still under way.
    fake.script('/v1/auth/refresh', { delayMs: 200 });
    fake.script('/v1/auth/logout', { delayMs: 500 });
    const renewal = failure(s.refreshAccess());
    await new Promise((r) => setTimeout(r, 50));
    await s.logout();
    expect(await renewal).toMatchObject({
      code: 'SESSION_EXPIRED',
      message: 'phiên đã kết thúc trong lúc làm mới',
    });
    expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(1);
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: false });
    expect(stored.get(SESSION_KEY)).toBeNull();
    expect(await failure(s.accessToken())).toMatchObject({ code: 'SESSION_EXPIRED' });
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: false });
  });

  it('a second 401 after the renewal expires the session through the client', async () => {
    const s = await signedIn();
    fake.script(
      '/v1/me',
      { status: 401, body: { error: { code: 'UNAUTHENTICATED' } } },
      { status: 401, body: { error: { code: 'UNAUTHENTICATED' } } },
    );
    expect(await failure(meThrough(s))).toMatchObject({ code: 'SESSION_EXPIRED' });
    await new Promise((r) => setTimeout(r, 20));
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: true });
  });
});

describe('account calls', () => {
  it('me answered TOKEN_EXPIRED once: one renewal, two calls, the second answer', async () => {
    const s = await signedIn();
    await s.accessToken();
    fake.expireAccessTokens();
    const info = await s.me();
    expect(info.user.email).toBe(TEACHER.email);
    expect(info.quota.lessonPlans).toEqual({ used: 0, limit: 50 });
    expect(fake.requestsTo('/v1/me')).toHaveLength(2);
    expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(1);
  });

  it('deleting the account ends the session without telling the service to log out', async () => {
    const user = fake.addUser({ email: 'xoa@example.vn', password: 'matkhau123', fullName: 'X' });
    const s = session();
    await s.init();
    await s.login('xoa@example.vn', 'matkhau123');
    expect(await failure(s.deleteAccount({ password: 'sai-mat-khau' }))).toMatchObject({
      code: 'INVALID_CREDENTIALS',
    });
    expect(s.getState().status).toBe('signedIn');
    await s.deleteAccount({ password: 'matkhau123' });
    expect(s.getState()).toEqual({ status: 'signedOut', user, expired: false });
    expect(fake.requestsTo('/v1/auth/logout')).toHaveLength(0);
    expect(msgs()).toContain('account-deleted');
  });
});

describe('sign-in', () => {
  it('login trims the address, never the password, adopts and saves, and logs the method', async () => {
    const s = session();
    await s.init();
    expect(await failure(s.login(TEACHER.email, ` ${TEACHER.password}`))).toMatchObject({
      code: 'INVALID_CREDENTIALS',
    });
    expect(s.getState()).toEqual({ status: 'signedOut', expired: false });
    await s.login(`  ${TEACHER.email}`, TEACHER.password);
    expect(fake.requestsTo('/v1/auth/login').at(-1)?.json).toEqual({
      email: TEACHER.email,
      password: TEACHER.password,
    });
    expect(s.getState()).toMatchObject({ status: 'signedIn', expired: false });
    expect(stored.get(SESSION_KEY)).toMatchObject({ user: { email: TEACHER.email } });
    expect(lines.at(-1)).toMatchObject({ msg: 'signed-in', method: 'password' });
    expect(JSON.stringify(lines)).not.toContain(TEACHER.password);
  });

  it('a sign-in reply of the wrong shape fails as an invalid reply and changes nothing', async () => {
    const s = session();
    await s.init();
    fake.script('/v1/auth/login', {
      status: 200,
      body: { accessToken: 'a', refreshToken: 'r', expiresIn: 900, user: { id: 'x' } },
    });
    expect(await failure(s.login(TEACHER.email, TEACHER.password))).toMatchObject({
      code: 'SERVICE_REPLY_INVALID',
    });
    expect(s.getState()).toEqual({ status: 'signedOut', expired: false });
    expect(stored.has(SESSION_KEY)).toBe(false);
  });

  it('register, then the forgotten password with the mailed code signs in again', async () => {
    const s = session();
    await s.init();
    await s.register(' moi@example.vn ', 'mật khẩu 1', '  Trần Văn Mới ');
    expect(fake.requestsTo('/v1/auth/register')[0].json).toEqual({
      email: 'moi@example.vn',
      password: 'mật khẩu 1',
      fullName: 'Trần Văn Mới',
    });
    await s.logout();
    await s.forgot(' moi@example.vn');
    const code = fake.resetCodeFor('moi@example.vn');
    expect(code).toMatch(/^\d{6}$/);
    await s.reset('moi@example.vn', ` ${code} `, 'mật khẩu 2');
    expect(s.getState()).toMatchObject({ status: 'signedIn' });
    expect(msgs().filter((m) => m === 'signed-in')).toHaveLength(2);
    expect(lines.at(-1)).toMatchObject({ method: 'reset' });
  });

  it('a re-login under the expired dialog that brings another account is not adopted', async () => {
    fake.addUser({ email: 'khac@example.vn', password: 'matkhau123', fullName: 'Khác' });
    const s = await signedIn();
    s.expire();
    await new Promise((r) => setTimeout(r, 10));
    const last = s.getState();
    expect(last).toMatchObject({ status: 'signedOut', expired: true });
    expect(await failure(s.login('khac@example.vn', 'matkhau123'))).toMatchObject({
      code: 'ACCOUNT_MISMATCH',
    });
    expect(s.getState()).toBe(last);
    expect(stored.get(SESSION_KEY)).toBeNull();
    // The other account's session is not left behind at the service.
    await new Promise((r) => setTimeout(r, 50));
    expect(fake.requestsTo('/v1/auth/logout')).toHaveLength(1);
    await s.login(TEACHER.email, TEACHER.password);
    expect(s.getState()).toMatchObject({ status: 'signedIn', user: { email: TEACHER.email } });
  });

  it('logout while expired tells the service nothing and publishes expired false', async () => {
    const s = await signedIn();
    s.expire();
    await new Promise((r) => setTimeout(r, 10));
    await s.logout();
    expect(fake.requestsTo('/v1/auth/logout')).toHaveLength(0);
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: false });
    expect(msgs()).toEqual(['signed-out']);
  });

  it('a failing server logout is logged and the teacher is signed out all the same', async () => {
    const s = await signedIn();
    fake.script('/v1/auth/logout', { drop: true });
    await s.logout();
    expect(s.getState().status).toBe('signedOut');
    expect(lines).toEqual([
      expect.objectContaining({
        msg: 'logout-server-failed',
        level: 'warn',
        code: 'NETWORK_ERROR',
      }),
      expect.objectContaining({ msg: 'signed-out' }),
    ]);
  });

  it('providers: a failed fetch answers the default and holds nothing; a good one is held', async () => {
    const s = session();
    fake.script('/v1/auth/providers', { status: 500 });
    expect(await s.providers()).toEqual({
      password: true,
      google: false,
      passwordReset: false,
      googleClientId: null,
    });
    expect(await s.providers()).toMatchObject({ passwordReset: true });
    await s.providers();
    expect(fake.requestsTo('/v1/auth/providers')).toHaveLength(2);
  });

  it('Google without the native side, or not offered, fails before any browser', async () => {
    const s = session();
    expect(await failure(s.loginGoogle())).toMatchObject({ code: 'AUTH_NOT_CONFIGURED' });
  });
});
