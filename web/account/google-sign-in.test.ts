// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createFakeService, type FakeService } from '../../tools/fake-service/server.mjs';
import type { HttpTransport } from '../api/client';
import { createAccountClient, platformTransport } from '../api/service-clients';
import { countingIds } from '../api/testing/fixtures';
import { createLogger } from '../core/logger';
import { createAuthApi } from './auth-api';
import { createGoogleSignIn } from './google-sign-in';
import { authorizationUrl, base64url, codeChallenge } from './pkce';
import { createSessionManager } from './session';
import { createStoreVault, type Invoke } from './vault';

const PREFIX = 'https://accounts.google.com/';

describe('PKCE values', () => {
  it('gives the challenge of RFC 7636 Appendix B', async () => {
    expect(await codeChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
    // The appendix's verifier is the base64url of these 32 octets.
    const octets = [
      116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77,
      105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121,
    ];
    expect(base64url(new Uint8Array(octets))).toBe('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk');
  });

  it('builds the URL with the 28-byte prefix and its parameters in order', () => {
    const url = authorizationUrl('123-abc.apps.googleusercontent.com', 'CH_AL-1', 'st+at/e');
    expect(new TextEncoder().encode(PREFIX)).toHaveLength(28);
    expect(url).toBe(
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com' +
        '&response_type=code&scope=openid+email+profile&code_challenge=CH_AL-1' +
        '&code_challenge_method=S256&state=st%2Bat%2Fe&prompt=select_account',
    );
  });
});

/** A loopback command that answers like the native one, noting what it was given. */
function loopback(answer: (args: Record<string, unknown>) => unknown) {
  const seen: Record<string, unknown>[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'google_oauth_cancel') return null;
    seen.push(args);
    return answer(args);
  });
  return { invoke: invoke as unknown as Invoke, seen, calls: invoke.mock.calls };
}

const answerFor = (args: Record<string, unknown>) => {
  const url = new URL(String(args.authUrl));
  return {
    redirectUri: 'http://127.0.0.1:51234/callback',
    // Stands for a code Google issued for this challenge; the fake service checks it.
    code: `pkce.${url.searchParams.get('code_challenge')}`,
    state: args.expectedState,
  };
};

describe('Google sign-in adapter', () => {
  it('makes fresh values of the right lengths for every sign-in', async () => {
    const { invoke, seen } = loopback(answerFor);
    const google = createGoogleSignIn(invoke);
    const first = await google.signIn('cid');
    const second = await google.signIn('cid');
    for (const [result, args] of [
      [first, seen[0]],
      [second, seen[1]],
    ] as const) {
      const url = new URL(String(args.authUrl));
      expect(String(args.authUrl).startsWith(PREFIX)).toBe(true);
      expect(url.search.startsWith('?client_id=cid&')).toBe(true);
      expect(result.codeVerifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
      expect(args.expectedState).toMatch(/^[A-Za-z0-9_-]{22}$/);
      expect(url.searchParams.get('state')).toBe(args.expectedState);
      expect(url.searchParams.get('code_challenge')).toMatch(/^[A-Za-z0-9_-]{43}$/);
      expect(url.searchParams.get('code_challenge')).toBe(await codeChallenge(result.codeVerifier));
      expect(args.timeoutSecs).toBe(180);
      expect(result.redirectUri).toBe('http://127.0.0.1:51234/callback');
    }
    expect(first.codeVerifier).not.toBe(second.codeVerifier);
    expect(seen[0].expectedState).not.toBe(seen[1].expectedState);
  });

  it.each<[string, (args: Record<string, unknown>) => unknown, string]>([
    [
      'a refused command',
      () => {
        throw 'người dùng đã huỷ đăng nhập Google';
      },
      'người dùng đã huỷ đăng nhập Google',
    ],
    ['another state', (a) => ({ ...answerFor(a), state: 'khác' }), 'state không khớp'],
    ['no code', (a) => ({ ...answerFor(a), code: '' }), 'phản hồi đăng nhập Google sai cấu trúc'],
  ])('%s fails with GOOGLE_AUTH_FAILED', async (_, answer, developerText) => {
    const { invoke } = loopback(answer);
    await expect(createGoogleSignIn(invoke).signIn('cid')).rejects.toMatchObject({
      code: 'GOOGLE_AUTH_FAILED',
      message: developerText,
    });
  });

  it('cancel ignores a failing command', async () => {
    const invoke = vi.fn(async () => Promise.reject('không có gì đang chờ'));
    await expect(createGoogleSignIn(invoke as unknown as Invoke).cancel()).resolves.toBeUndefined();
  });
});

describe('loginGoogle against the fake service', () => {
  let fake: FakeService;
  beforeAll(async () => {
    fake = await createFakeService({
      google: { clientId: 'e2e.apps', email: 'gg@example.vn', fullName: 'Giáo viên Google' },
    });
  });
  afterAll(() => fake.close());

  function session(invoke: Invoke, fetch: HttpTransport = platformTransport) {
    const lines: Record<string, unknown>[] = [];
    const stored = new Map<string, unknown>();
    const s = createSessionManager({
      api: createAuthApi(
        createAccountClient({
          baseUrl: fake.url,
          fetch,
          ids: countingIds(),
          appVersion: '0.2.1',
        }),
      ),
      vault: createStoreVault({
        get: async (k) => stored.get(k),
        set: async (k, v) => void stored.set(k, v),
        flush: async () => {},
      }),
      logger: createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) }),
      google: createGoogleSignIn(invoke),
    });
    return { s, lines, stored };
  }

  it('exchanges the code with the verifier of its challenge and signs in', async () => {
    const { invoke } = loopback(answerFor);
    const { s, lines } = session(invoke);
    await s.init();
    await s.loginGoogle();
    expect(s.getState()).toMatchObject({ status: 'signedIn', user: { email: 'gg@example.vn' } });
    const [exchange] = fake.requestsTo('/v1/auth/google');
    expect(Object.keys(exchange.json as object)).toEqual(['code', 'codeVerifier', 'redirectUri']);
    expect(lines.at(-1)).toMatchObject({ msg: 'signed-in', method: 'google' });
    const text = JSON.stringify(lines);
    expect(text).not.toContain((exchange.json as { codeVerifier: string }).codeVerifier);
  });

  it('a verifier that does not match the challenge is refused by the exchange', async () => {
    const { invoke } = loopback((a) => ({ ...answerFor(a), code: 'pkce.not-the-challenge' }));
    const { s } = session(invoke);
    await s.init();
    await expect(s.loginGoogle()).rejects.toMatchObject({ code: 'GOOGLE_AUTH_FAILED' });
    expect(s.getState().status).toBe('signedOut');
  });

  it('a late reply of the loopback command after "Huỷ" is dropped: its code is not used', async () => {
    const exchanges = fake.requestsTo('/v1/auth/google').length;
    let answerLate!: () => void;
    const late = new Promise<void>((resolve) => (answerLate = resolve));
    // As the native side would answer a callback it read just before the cancel.
    const { invoke, seen } = loopback(async (a) => {
      await late;
      return answerFor(a);
    });
    const { s, stored } = session(invoke);
    await s.init();
    const signingIn = s.loginGoogle();
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    await s.cancelGoogle();
    answerLate();
    await expect(signingIn).rejects.toMatchObject({
      code: 'GOOGLE_AUTH_FAILED',
      message: 'người dùng đã huỷ đăng nhập Google',
    });
    expect(fake.requestsTo('/v1/auth/google')).toHaveLength(exchanges);
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: false });
    expect(stored.get('account.session')).toBeUndefined();

    // A sign-in begun after the cancel is not touched by it.
    await s.loginGoogle();
    expect(s.getState()).toMatchObject({ status: 'signedIn' });
  });

  it.each([
    ['while the providers are fetched: no browser is opened', '/v1/auth/providers', 0, 0],
    ['while the exchange runs: its session is ended at the service', '/v1/auth/google', 1, 1],
  ])('"Huỷ" %s, and nobody is signed in', async (_, path, browsers, logouts) => {
    const before = fake.requestsTo('/v1/auth/logout').length;
    // The service has answered; the cancel comes before the page reads the answer.
    const cancelOnReply: HttpTransport = async (url, init) => {
      const reply = await platformTransport(url, init);
      if (url.endsWith(path)) await s.cancelGoogle();
      return reply;
    };
    const { invoke, seen } = loopback(answerFor);
    const { s, stored } = session(invoke, cancelOnReply);
    await s.init();
    await expect(s.loginGoogle()).rejects.toMatchObject({
      code: 'GOOGLE_AUTH_FAILED',
      message: 'người dùng đã huỷ đăng nhập Google',
    });
    expect(seen).toHaveLength(browsers);
    expect(s.getState()).toMatchObject({ status: 'signedOut', expired: false });
    expect(stored.get('account.session')).toBeUndefined();
    await vi.waitFor(() =>
      expect(fake.requestsTo('/v1/auth/logout')).toHaveLength(before + logouts),
    );
  });

  it('providers that cannot be fetched mean AUTH_NOT_CONFIGURED and no browser', async () => {
    const { invoke, calls } = loopback(answerFor);
    const { s } = session(invoke);
    fake.script('/v1/auth/providers', { drop: true });
    await expect(s.loginGoogle()).rejects.toMatchObject({ code: 'AUTH_NOT_CONFIGURED' });
    expect(calls).toHaveLength(0);
  });
});
