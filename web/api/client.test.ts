// @vitest-environment node
import { createServer } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createFakeService, type FakeService } from '../../tools/fake-service/server.mjs';
import { isAbortError } from '../core/abort';
import { AppError, type ErrorCode } from '../core/errors';
import {
  createApiClient,
  type ApiClientSettings,
  type HttpTransport,
  type TokenProvider,
} from './client';
import { platformTransport } from './service-clients';
import { countingIds } from './testing/fixtures';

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
  fake.clearUpdateRequirement();
});

function client(over: Partial<ApiClientSettings> = {}) {
  return createApiClient({
    baseUrl: fake.url,
    fetch: platformTransport,
    ids: countingIds(),
    appVersion: '0.2.1',
    ...over,
  });
}

/** A token provider over fixed tokens that records what the client asks of it. */
function tokens(first = 'tok-1', renewed = 'tok-2') {
  const provider = {
    accessToken: vi.fn(async () => first),
    refreshAccess: vi.fn(async (_rejected: string | undefined) => renewed),
    expire: vi.fn(),
  } satisfies TokenProvider;
  return provider;
}

/** A promise with its resolver, for "this has happened" points in a test. */
function signalled() {
  let resolve = () => {};
  const promise = new Promise<void>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

async function failure(p: Promise<unknown>): Promise<unknown> {
  try {
    await p;
  } catch (e) {
    return e;
  }
  throw new Error('the call succeeded');
}

async function appFailure(p: Promise<unknown>): Promise<AppError> {
  const e = await failure(p);
  expect(e).toBeInstanceOf(AppError);
  return e as AppError;
}

describe('headers and URL', () => {
  it.each([
    {
      name: 'POST with body and a bearer option',
      call: () =>
        client().post('/v1/echo', { a: 1, b: 'x' }, { bearer: 'tok', requestId: 'rid-9' }),
      headers: {
        'x-request-id': 'rid-9',
        'x-app-version': '0.2.1',
        'content-type': 'application/json',
        authorization: 'Bearer tok',
      },
      body: '{"a":1,"b":"x"}',
    },
    {
      name: 'GET without body or token',
      call: () => client().request('GET', '/v1/echo'),
      headers: { 'x-request-id': 'req-1', 'x-app-version': '0.2.1' },
      absent: ['content-type', 'authorization'],
      body: '',
    },
    {
      name: 'POST with an empty object',
      call: () => client().post('/v1/echo', {}),
      headers: { 'content-type': 'application/json' },
      absent: ['authorization'],
      body: '{}',
    },
    {
      name: 'token from the provider',
      call: () => client({ auth: tokens('from-provider') }).post('/v1/echo', { q: 1 }),
      headers: { authorization: 'Bearer from-provider' },
      body: '{"q":1}',
    },
    {
      name: 'auth false ignores the provider and sends no token',
      call: () => client({ auth: tokens() }).post('/v1/echo', {}, { auth: false }),
      headers: {},
      absent: ['authorization'],
      body: '{}',
    },
    {
      name: 'DELETE with a body',
      call: () =>
        client().request('DELETE', '/v1/echo', { confirmEmail: 'a@b.vn' }, { bearer: 't' }),
      headers: { 'content-type': 'application/json', authorization: 'Bearer t' },
      body: '{"confirmEmail":"a@b.vn"}',
    },
  ])('$name', async ({ call, headers, absent, body }) => {
    fake.script('/v1/echo', { status: 200, body: { ok: true } });
    await expect(call()).resolves.toEqual({ ok: true });
    const [r] = fake.requestsTo('/v1/echo');
    expect(r.headers).toMatchObject(headers);
    for (const h of absent ?? []) expect(r.headers).not.toHaveProperty(h);
    expect(r.body).toBe(body);
  });

  it.each(['', '/', '//'])('a base address ending in %j gives the same URL', async (tail) => {
    await client({ baseUrl: fake.url + tail }).request('GET', '/v1/health');
    expect(fake.requestsTo('/v1/health')).toHaveLength(1);
  });

  it('gives null for an empty or non-JSON success body', async () => {
    fake.script('/v1/echo', { status: 204 }, { status: 200, raw: 'not json' });
    await expect(client().post('/v1/echo')).resolves.toBeNull();
    await expect(client().post('/v1/echo')).resolves.toBeNull();
  });

  it('never follows a redirect', async () => {
    fake.script('/v1/auth/login', { status: 307, headers: { Location: `${fake.url}/elsewhere` } });
    const e = await appFailure(
      client().post('/v1/auth/login', { email: 'a@b.vn', password: 'secret-pw' }, { auth: false }),
    );
    expect(e.code).toBe('NETWORK_ERROR');
    expect(fake.requestsTo('/elsewhere')).toHaveLength(0);
  });
});

describe('error replies', () => {
  const R = '2026-03-01T10:00:00Z';
  it.each<{
    name: string;
    reply: { status: number; body?: unknown; raw?: string };
    keep?: ErrorCode[];
    code: ErrorCode;
    message: string;
    context?: Record<string, string>;
  }>([
    {
      name: '429 with a text resetAt',
      reply: { status: 429, body: { error: { code: 'RATE_LIMITED', resetAt: R } } },
      code: 'RATE_LIMITED',
      message: 'máy chủ trả 429 RATE_LIMITED',
      context: { resetAt: R },
    },
    {
      name: '429 with a numeric resetAt',
      reply: { status: 429, body: { error: { code: 'QUOTA_EXCEEDED', resetAt: 1700000000 } } },
      code: 'QUOTA_EXCEEDED',
      message: 'máy chủ trả 429 QUOTA_EXCEEDED',
    },
    {
      name: '400 VALIDATION_ERROR without keepCodes',
      reply: { status: 400, body: { error: { code: 'VALIDATION_ERROR' } } },
      code: 'GENERATION_FAILED',
      message: 'máy chủ trả 400 VALIDATION_ERROR',
    },
    {
      name: '400 VALIDATION_ERROR kept',
      reply: { status: 400, body: { error: { code: 'VALIDATION_ERROR' } } },
      keep: ['VALIDATION_ERROR'],
      code: 'VALIDATION_ERROR',
      message: 'máy chủ trả 400 VALIDATION_ERROR',
    },
    {
      name: '500 without a body',
      reply: { status: 500 },
      code: 'GENERATION_FAILED',
      message: 'máy chủ trả 500',
    },
    {
      name: '502 with a non-JSON body',
      reply: { status: 502, raw: '<html>Bad gateway</html>' },
      code: 'GENERATION_FAILED',
      message: 'máy chủ trả 502',
    },
    {
      name: '503 with a listed code',
      reply: { status: 503, body: { error: { code: 'LLM_UNAVAILABLE' } } },
      code: 'LLM_UNAVAILABLE',
      message: 'máy chủ trả 503 LLM_UNAVAILABLE',
    },
    {
      name: 'an error member that is not an object',
      reply: { status: 500, body: { error: 'boom' } },
      code: 'GENERATION_FAILED',
      message: 'máy chủ trả 500',
    },
  ])('$name', async ({ reply, keep, code, message, context }) => {
    fake.script('/v1/x', reply);
    const e = await appFailure(client().post('/v1/x', {}, { keepCodes: keep, requestId: 'r-1' }));
    expect(e.code).toBe(code);
    expect(e.message).toBe(message);
    expect(e.details).toEqual([]);
    expect(e.context).toEqual({ requestId: 'r-1', ...context });
  });

  it.each([
    {
      name: 'with minVersion',
      error: { code: 'APP_UPDATE_REQUIRED', minVersion: '0.3.0' },
      min: '0.3.0',
    },
    { name: 'without minVersion', error: { code: 'APP_UPDATE_REQUIRED' }, min: null },
  ])('APP_UPDATE_REQUIRED $name tells the callback before failing', async ({ error, min }) => {
    const events: string[] = [];
    const onUpdateRequired = vi.fn(() => {
      events.push('callback');
    });
    fake.script('/v1/x', { status: 426, body: { error } });
    const e = await appFailure(
      client({ onUpdateRequired })
        .post('/v1/x', {}, { requestId: 'r-7' })
        .finally(() => events.push('failed')),
    );
    expect(events).toEqual(['callback', 'failed']);
    expect(onUpdateRequired).toHaveBeenCalledWith(min, 'r-7');
    expect(e.code).toBe('APP_UPDATE_REQUIRED');
    expect(e.context.minVersion).toBe(min ?? undefined);
  });

  it('the fake demands an update of every call but the health check', async () => {
    fake.requireUpdate('0.9.0');
    const onUpdateRequired = vi.fn();
    const c = client({ onUpdateRequired });
    await expect(c.request('GET', '/v1/health')).resolves.toMatchObject({ status: 'ok' });
    const e = await appFailure(c.request('GET', '/v1/auth/providers', undefined, { auth: false }));
    expect(e.code).toBe('APP_UPDATE_REQUIRED');
    expect(onUpdateRequired).toHaveBeenCalledWith('0.9.0', 'req-2');
  });
});

describe('token renewal', () => {
  it('401 then success: one renewal with the rejected token, same request id', async () => {
    const auth = tokens('old', 'new');
    fake.script(
      '/v1/x',
      { status: 401, body: { error: { code: 'TOKEN_EXPIRED' } } },
      { status: 200, body: { n: 2 } },
    );
    await expect(client({ auth }).post('/v1/x', { a: 1 })).resolves.toEqual({ n: 2 });
    expect(auth.refreshAccess).toHaveBeenCalledExactlyOnceWith('old');
    const [a, b] = fake.requestsTo('/v1/x');
    expect([a.headers.authorization, b.headers.authorization]).toEqual([
      'Bearer old',
      'Bearer new',
    ]);
    expect(b.headers['x-request-id']).toBe(a.headers['x-request-id']);
    expect(b.body).toBe(a.body);
  });

  it('401 then 500 without body maps the second reply', async () => {
    const auth = tokens();
    fake.script('/v1/x', { status: 401 }, { status: 500 });
    const e = await appFailure(client({ auth }).post('/v1/x', {}));
    expect([e.code, e.message]).toEqual(['GENERATION_FAILED', 'máy chủ trả 500']);
    expect(auth.expire).not.toHaveBeenCalled();
  });

  it('401 then 401 expires the session once and fails with SESSION_EXPIRED', async () => {
    const auth = tokens();
    fake.script('/v1/x', { status: 401 }, { status: 401 });
    const e = await appFailure(client({ auth }).post('/v1/x', {}, { requestId: 'r-2' }));
    expect(e.code).toBe('SESSION_EXPIRED');
    expect(e.message).toBe('máy chủ vẫn từ chối phiên sau khi làm mới');
    expect(e.context).toEqual({ requestId: 'r-2' });
    expect(auth.refreshAccess).toHaveBeenCalledTimes(1);
    expect(auth.expire).toHaveBeenCalledTimes(1);
    expect(fake.requestsTo('/v1/x')).toHaveLength(2);
  });

  it('a 401 on a call with auth false is not renewed; its code decides', async () => {
    const auth = tokens();
    const e = await appFailure(
      client({ auth }).post(
        '/v1/auth/login',
        { email: 'nobody@example.vn', password: 'wrong-password' },
        { auth: false },
      ),
    );
    expect(e.code).toBe('INVALID_CREDENTIALS');
    expect(fake.requestsTo('/v1/auth/login')).toHaveLength(1);
    expect(auth.accessToken).not.toHaveBeenCalled();
    expect(auth.refreshAccess).not.toHaveBeenCalled();
  });

  it('a failing token provider passes its failure through unchanged', async () => {
    const expired = new AppError('SESSION_EXPIRED', 'không còn phiên');
    const auth = { ...tokens(), accessToken: async () => Promise.reject(expired) };
    await expect(client({ auth }).post('/v1/x', {})).rejects.toBe(expired);
    expect(fake.requestsTo('/v1/x')).toHaveLength(0);
  });

  it('renews an expired access token through the real refresh endpoint', async () => {
    fake.addUser({ email: 'gv@example.vn', password: 'matkhau123', fullName: 'Giáo viên' });
    const signed = fake.signIn('gv@example.vn');
    const account = client();
    let held = signed.accessToken;
    const auth: TokenProvider = {
      accessToken: async () => held,
      refreshAccess: async () => {
        const t = (await account.post(
          '/v1/auth/refresh',
          { refreshToken: signed.refreshToken },
          { auth: false },
        )) as { accessToken: string };
        held = t.accessToken;
        return held;
      },
    };
    fake.expireAccessTokens();
    const me = (await client({ auth }).request('GET', '/v1/me')) as { user: { email: string } };
    expect(me.user.email).toBe('gv@example.vn');
    expect(fake.requestsTo('/v1/me').map((r) => r.headers.authorization)).toEqual([
      `Bearer ${signed.accessToken}`,
      `Bearer ${held}`,
    ]);
  });
});

describe('time limits, transport failures and cancellation', () => {
  it.each<{ timeoutCode: ErrorCode }>([
    { timeoutCode: 'LLM_TIMEOUT' },
    { timeoutCode: 'NETWORK_ERROR' },
  ])('a server that never answers gives $timeoutCode', async ({ timeoutCode }) => {
    fake.script('/v1/slow', { hang: true });
    const e = await appFailure(client({ timeoutMs: 100, timeoutCode }).post('/v1/slow', {}));
    expect([e.code, e.message]).toEqual([timeoutCode, 'quá hạn chờ máy chủ']);
    expect(e.context.requestId).toBe('req-1');
  });

  it('a closed port gives NETWORK_ERROR with the transport failure as cause', async () => {
    const port = await new Promise<number>((resolve) => {
      const s = createServer().listen(0, '127.0.0.1', () => {
        const p = (s.address() as { port: number }).port;
        s.close(() => resolve(p));
      });
    });
    const e = await appFailure(client({ baseUrl: `http://127.0.0.1:${port}` }).post('/v1/x', {}));
    expect([e.code, e.message]).toEqual(['NETWORK_ERROR', 'không gọi được máy chủ']);
    expect(e.cause).toBeDefined();
  });

  it('a call cancelled before sending never reaches the service', async () => {
    const controller = new AbortController();
    controller.abort();
    const e = await failure(client().post('/v1/x', {}, { signal: controller.signal }));
    expect(isAbortError(e)).toBe(true);
    await client().request('GET', '/v1/health');
    expect(fake.requests.map((r) => r.path)).toEqual(['/v1/health']);
  });

  it('cancelling while waiting for the head gives the abort error', async () => {
    fake.script('/v1/slow', { hang: true });
    const controller = new AbortController();
    const sent = signalled();
    const transport: HttpTransport = (url, init) => {
      sent.resolve();
      return platformTransport(url, init);
    };
    const call = failure(
      client({ fetch: transport }).post('/v1/slow', {}, { signal: controller.signal }),
    );
    await sent.promise;
    controller.abort();
    expect(isAbortError(await call)).toBe(true);
  });

  it('the caller’s cancellation wins over the time limit firing as well', async () => {
    fake.script('/v1/slow', { hang: true });
    const controller = new AbortController();
    // The time limit cancels the attempt; the caller cancels in the same moment.
    const transport: HttpTransport = (url, init) => {
      init.signal.addEventListener('abort', () => controller.abort());
      return platformTransport(url, init);
    };
    const e = await failure(
      client({ fetch: transport, timeoutMs: 50 }).post(
        '/v1/slow',
        {},
        { signal: controller.signal },
      ),
    );
    expect(isAbortError(e)).toBe(true);
  });

  it('cancelling during a stalled body gives the abort error', async () => {
    fake.script('/v1/stall', { stall: true, status: 200 });
    const controller = new AbortController();
    const head = signalled();
    const transport: HttpTransport = async (url, init) => {
      const reply = await platformTransport(url, init);
      head.resolve();
      return reply;
    };
    const call = failure(
      client({ fetch: transport, timeoutMs: 60_000 }).post(
        '/v1/stall',
        {},
        { signal: controller.signal },
      ),
    );
    await head.promise;
    controller.abort();
    expect(isAbortError(await call)).toBe(true);
  });
});
