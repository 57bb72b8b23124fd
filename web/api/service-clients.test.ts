// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { FakeService } from '../../tools/fake-service/server.mjs';
import { AppError } from '../core/errors';
import type { ApiClient, HttpTransport } from './client';
import { createAccountClient, createGenerationClient, platformTransport } from './service-clients';
import { startFakeWithTeacher } from './testing/fake';
import { countingIds } from './testing/fixtures';

/** A service that accepts every request and never answers; it gives up only when cancelled. */
const silent: HttpTransport = (_url, init) =>
  new Promise((_resolve, reject) => {
    init.signal.addEventListener('abort', () => reject(init.signal.reason));
  });

const session = { accessToken: async () => 'tok', refreshAccess: async () => 'tok' };
const base = { baseUrl: 'http://127.0.0.1:1', ids: countingIds(), appVersion: '0.2.1' };

describe('time limits of the two clients', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<{ name: string; make: (fetch: HttpTransport) => ApiClient; limit: number; code: string }>(
    [
      {
        name: 'generation',
        make: (fetch) => createGenerationClient({ ...base, fetch, auth: session }),
        limit: 110_000,
        code: 'LLM_TIMEOUT',
      },
      {
        name: 'account',
        make: (fetch) => createAccountClient({ ...base, fetch }),
        limit: 15_000,
        code: 'NETWORK_ERROR',
      },
    ],
  )(
    'the $name client waits $limit ms for a head, then fails with $code',
    async ({ make, limit, code }) => {
      vi.useFakeTimers();
      let outcome: unknown = 'pending';
      void make(silent)
        .post('/v1/x', {})
        .catch((e: unknown) => {
          outcome = e;
        });
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(outcome).toBe('pending');
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome).toBeInstanceOf(AppError);
      expect([(outcome as AppError).code, (outcome as AppError).message]).toEqual([
        code,
        'quá hạn chờ máy chủ',
      ]);
    },
  );
});

describe('tokens of the two clients', () => {
  let fake: FakeService;
  beforeAll(async () => {
    ({ fake } = await startFakeWithTeacher());
  });
  afterAll(async () => {
    await fake.close();
  });

  it('the generation client sends the session token and renews it once on a 401', async () => {
    const stale = fake.signIn('gv@example.vn').accessToken;
    fake.expireAccessTokens();
    const fresh = fake.signIn('gv@example.vn').accessToken;
    const onUpdateRequired = vi.fn();
    const client = createGenerationClient({
      baseUrl: fake.url,
      fetch: platformTransport,
      ids: countingIds(),
      appVersion: '0.2.1',
      auth: { accessToken: async () => stale, refreshAccess: async () => fresh },
      onUpdateRequired,
    });
    await expect(client.request('GET', '/v1/me')).resolves.toMatchObject({
      user: { email: 'gv@example.vn' },
    });
    expect(fake.requestsTo('/v1/me').map((r) => r.headers.authorization)).toEqual([
      `Bearer ${stale}`,
      `Bearer ${fresh}`,
    ]);
    fake.requireUpdate('0.3.0');
    try {
      await expect(client.request('GET', '/v1/me')).rejects.toMatchObject({
        code: 'APP_UPDATE_REQUIRED',
      });
    } finally {
      fake.clearUpdateRequirement();
    }
    expect(onUpdateRequired).toHaveBeenCalledWith('0.3.0', 'req-2');
  });

  it('the account client has no token of its own', async () => {
    const client = createAccountClient({
      baseUrl: fake.url,
      fetch: platformTransport,
      ids: countingIds(),
      appVersion: '0.2.1',
    });
    await expect(client.request('GET', '/v1/me')).rejects.toMatchObject({
      code: 'UNAUTHENTICATED',
    });
    const [r] = fake.requestsTo('/v1/me').slice(-1);
    expect(r.headers).not.toHaveProperty('authorization');
  });
});
