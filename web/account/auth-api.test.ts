// @vitest-environment node
// The account calls' wire format against the fake service, and the offline demo.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createFakeService, type FakeService } from '../../tools/fake-service/server.mjs';
import { createAccountClient, platformTransport } from '../api/service-clients';
import { countingIds } from '../api/testing/fixtures';
import { createAuthApi } from './auth-api';
import { createDemoAuthApi } from './demo-auth-api';

let fake: FakeService;
const onUpdateRequired = vi.fn();
beforeAll(async () => {
  fake = await createFakeService({
    users: [{ email: 'lan@example.vn', password: 'matkhau123', fullName: 'Lan' }],
  });
});
afterAll(() => fake.close());
afterEach(() => {
  fake.clearScripts();
  fake.clearRequests();
  fake.clearUpdateRequirement();
});

const api = () =>
  createAuthApi(
    createAccountClient({
      baseUrl: fake.url,
      fetch: platformTransport,
      ids: countingIds(),
      appVersion: '0.2.1',
      onUpdateRequired,
    }),
  );
const failure = (p: Promise<unknown>) =>
  p.then(
    () => undefined,
    (e: unknown) => e,
  );

describe('AuthApi', () => {
  it('sends each body with its keys in order, unauthorised, with the identifying headers', async () => {
    const a = api();
    await a.login({ email: 'lan@example.vn', password: 'matkhau123' });
    await a.forgot('lan@example.vn');
    const [login] = fake.requestsTo('/v1/auth/login');
    expect(login.body).toBe('{"email":"lan@example.vn","password":"matkhau123"}');
    expect(login.headers.authorization).toBeUndefined();
    expect(login.headers['x-app-version']).toBe('0.2.1');
    expect(login.headers['x-request-id']).toBe('req-1');
    // A 204 without a body is a success.
    expect(fake.requestsTo('/v1/auth/password/forgot')[0].body).toBe('{"email":"lan@example.vn"}');
  });

  it.each<[string, () => Promise<unknown>, string]>([
    [
      'wrong credentials, not renewed',
      () => api().login({ email: 'lan@example.vn', password: 'x' }),
      'INVALID_CREDENTIALS',
    ],
    [
      'a service validation failure on a sign-in call',
      () => api().register({ email: 'sai', password: '12345678', fullName: 'A' }),
      'VALIDATION_ERROR',
    ],
    ['an unknown refresh token', () => api().refresh('khong-co'), 'UNAUTHENTICATED'],
    [
      'a bad reset code',
      () => api().reset({ email: 'lan@example.vn', code: '000000', newPassword: '12345678' }),
      'INVALID_RESET_CODE',
    ],
  ])('%s keeps its code', async (_, call, code) => {
    expect(await failure(call())).toMatchObject({ code });
    expect(fake.requestsTo('/v1/auth/refresh').length).toBeLessThanOrEqual(1);
  });

  it('me with VALIDATION_ERROR gives GENERATION_FAILED; deleteMe sends its JSON body and bearer', async () => {
    const a = api();
    fake.script('/v1/me', { status: 400, body: { error: { code: 'VALIDATION_ERROR' } } });
    expect(await failure(a.me('t'))).toMatchObject({ code: 'GENERATION_FAILED' });
    const { accessToken } = fake.signIn('lan@example.vn');
    expect(
      await failure(a.deleteMe(accessToken, { confirmEmail: ' Lan@example.vn' })),
    ).toBeUndefined();
    const [del] = fake.requestsTo('/v1/me').filter((r) => r.method === 'DELETE');
    expect(del.body).toBe('{"confirmEmail":" Lan@example.vn"}');
    expect(del.headers['content-type']).toBe('application/json');
    expect(del.headers.authorization).toBe(`Bearer ${accessToken}`);
  });

  it('APP_UPDATE_REQUIRED on a sign-in call tells the update gate first', async () => {
    fake.requireUpdate('0.3.0');
    expect(await failure(api().providers())).toMatchObject({ code: 'APP_UPDATE_REQUIRED' });
    expect(onUpdateRequired).toHaveBeenCalledWith('0.3.0', 'req-1');
  });

  it.each<[string, unknown]>([
    ['a reply without a body', undefined],
    [
      'a user without hasPassword',
      {
        accessToken: 'a',
        refreshToken: 'r',
        expiresIn: 1,
        user: { id: 'i', email: 'e', fullName: 'f', plan: 'p', hasGoogle: false },
      },
    ],
    [
      'an empty refresh token',
      {
        accessToken: 'a',
        refreshToken: '',
        expiresIn: 1,
        user: {
          id: 'i',
          email: 'e',
          fullName: 'f',
          plan: 'p',
          hasPassword: true,
          hasGoogle: false,
        },
      },
    ],
  ])('a sign-in answered with %s fails as an invalid reply', async (_, body) => {
    fake.script('/v1/auth/login', body === undefined ? { status: 200 } : { status: 200, body });
    expect(
      await failure(api().login({ email: 'lan@example.vn', password: 'matkhau123' })),
    ).toMatchObject({
      code: 'SERVICE_REPLY_INVALID',
    });
  });
});

describe('DemoAuthApi', () => {
  it.each([
    ['co.giao@truong.edu.vn', 'co.giao'],
    ['khong-a-cong', 'khong-a-cong'],
  ])('login as %s: user "demo" named %s, any password', async (email, fullName) => {
    const tokens = await createDemoAuthApi().login({ email, password: '' });
    expect(tokens.user).toEqual({
      id: 'demo',
      email,
      fullName,
      plan: 'demo',
      hasPassword: true,
      hasGoogle: false,
    });
    expect(tokens.accessToken).toMatch(/^[a-z]+-[a-z]+$/);
    expect(tokens.accessToken).toHaveLength(11);
    expect(tokens.refreshToken).toHaveLength(12);
    expect(tokens.expiresIn).toBe(3600);
  });

  it('refresh without a user makes the default one; Google and reset are not in the demo', async () => {
    const demo = createDemoAuthApi(() => Date.parse('2026-03-01T00:00:00Z'));
    expect((await demo.refresh('x')).user).toMatchObject({ fullName: 'Giáo viên' });
    expect(await demo.me('x')).toMatchObject({
      quota: { lessonPlans: { used: 0, limit: 99 }, resetAt: '2026-03-02T00:00:00.000Z' },
    });
    for (const call of [demo.google, demo.forgot, demo.reset] as Array<
      (a: never) => Promise<unknown>
    >) {
      expect(await failure(call({} as never))).toMatchObject({
        code: 'AUTH_NOT_CONFIGURED',
        message: 'bản minh họa',
      });
    }
  });
});
