// The page's one session: who is signed in, the access token in memory, one shared renewal
// when the service rejects it, and the sign-in kept between runs through a vault.
import type { TokenProvider } from '../api/client';
import { AppError, type ErrorCode } from '../core/errors';
import { failureText, type Logger } from '../core/logger';
import type { AuthApi, DeleteBody } from './auth-api';
import { GOOGLE_CANCELLED, type GoogleSignIn } from './google-sign-in';
import {
  DEFAULT_PROVIDERS,
  type AccountInfo,
  type AuthProviders,
  type Tokens,
  type User,
} from './records';
import { withoutSecrets } from './secret-text';
import type { SessionVault } from './vault';

export interface SessionState {
  status: 'loading' | 'signedIn' | 'signedOut';
  /** After a sign-out or an expiry, the last user. */
  user?: User;
  /** Only in "signedOut": the service refused the session, or no refresh token was held. */
  expired: boolean;
}

export interface SessionManager extends TokenProvider {
  getState(): SessionState;
  /** Listeners are called without arguments after every state change. */
  subscribe(listener: () => void): () => void;
  init(): Promise<void>;
  providers(): Promise<AuthProviders>;
  register(email: string, password: string, fullName: string): Promise<void>;
  login(email: string, password: string): Promise<void>;
  loginGoogle(): Promise<void>;
  cancelGoogle(): Promise<void>;
  forgot(email: string): Promise<void>;
  reset(email: string, code: string, newPassword: string): Promise<void>;
  logout(): Promise<void>;
  accessToken(options?: { forceRefresh?: boolean }): Promise<string>;
  refreshAccess(previous?: string): Promise<string>;
  expire(): void;
  me(): Promise<AccountInfo>;
  deleteAccount(body: DeleteBody): Promise<void>;
}

export interface SessionDeps {
  api: AuthApi;
  vault: SessionVault;
  logger: Logger;
  /** Absent in the browser runtime. */
  google?: GoogleSignIn;
}

type SignInMethod = 'register' | 'password' | 'google' | 'reset';

/** Refusals of the renewal that end the session; any other failure leaves it signed in. */
const REFUSED: ReadonlySet<ErrorCode> = new Set([
  'UNAUTHENTICATED',
  'TOKEN_EXPIRED',
  'ACCOUNT_DISABLED',
]);
const RETRY_ONCE: ReadonlySet<ErrorCode> = new Set(['TOKEN_EXPIRED', 'UNAUTHENTICATED']);

const expiredError = (message: string, cause?: unknown) =>
  new AppError('SESSION_EXPIRED', message, [], cause === undefined ? {} : { cause });
const googleCancelled = () => new AppError('GOOGLE_AUTH_FAILED', GOOGLE_CANCELLED);

export function createSessionManager({ api, vault, logger, google }: SessionDeps): SessionManager {
  let state: SessionState = Object.freeze({ status: 'loading', expired: false });
  let access: string | undefined;
  let refresh: string | undefined;
  let pending: Promise<string> | null = null;
  // Raised by every end of the session: a renewal or a sign-in that sees it change drops
  // its answer.
  let epoch = 0;
  let adoptions = 0;
  // Raised by every "Huỷ" of a Google sign-in: one begun before it drops what comes back.
  let googleCancels = 0;
  let initRun: Promise<void> | null = null;
  let heldProviders: AuthProviders | null = null;
  const listeners = new Set<() => void>();

  // Vault calls run one after another, so a clear never lands before a save begun earlier.
  let vaultQueue: Promise<unknown> = Promise.resolve();
  function inVault<T>(step: () => Promise<T>): Promise<T> {
    const run = vaultQueue.then(step);
    vaultQueue = run.catch(() => {});
    return run;
  }

  function publish(next: SessionState) {
    state = Object.freeze({ ...next });
    for (const listener of [...listeners]) listener();
  }

  const errorText = (failure: unknown) => withoutSecrets(failureText(failure), access, refresh);

  /** Holds, saves and publishes the tokens; false when the session ended meanwhile. */
  async function adopt(tokens: Tokens): Promise<boolean> {
    const mine = epoch;
    adoptions += 1;
    access = tokens.accessToken;
    refresh = tokens.refreshToken;
    try {
      await inVault(() => vault.save({ refreshToken: tokens.refreshToken, user: tokens.user }));
    } catch (failure) {
      logger.error('session-save-failed', {
        error: withoutSecrets(failureText(failure), tokens.refreshToken, tokens.accessToken),
      });
    }
    if (epoch !== mine) return false;
    publish({ status: 'signedIn', user: tokens.user, expired: false });
    return true;
  }

  async function end(expired: boolean): Promise<void> {
    epoch += 1;
    const mine = epoch;
    const adopted = adoptions;
    access = undefined;
    refresh = undefined;
    try {
      await inVault(() => vault.clear());
    } catch {
      logger.warn('session-clear-failed');
    }
    // A later end, or a sign-in begun after this one, has the last word.
    if (epoch === mine && adoptions === adopted) {
      publish({ status: 'signedOut', user: state.user, expired });
    }
  }

  async function signIn(method: SignInMethod, call: () => Promise<Tokens>): Promise<void> {
    const mine = epoch;
    const tokens = await call();
    const last = state.user;
    // A re-login under the expired dialog must bring back the same account: the work kept on
    // screen belongs to it and would otherwise be saved into another account's storage.
    if (state.status === 'signedOut' && state.expired && last && tokens.user.id !== last.id) {
      api.logout(tokens.refreshToken).catch(() => {});
      throw new AppError('ACCOUNT_MISMATCH', 'đăng nhập lại bằng tài khoản khác');
    }
    if (epoch !== mine || !(await adopt(tokens))) {
      throw expiredError('phiên đã kết thúc trong lúc đăng nhập');
    }
    logger.info('signed-in', { method });
  }

  async function renewOnce(): Promise<string> {
    if (refresh === undefined) {
      // After a sign-out the session is over already; only a live one expires here.
      if (state.status === 'signedIn') await end(true);
      throw expiredError('không có phiên');
    }
    const mine = epoch;
    let tokens: Tokens;
    try {
      tokens = await api.refresh(refresh);
    } catch (failure) {
      if (epoch !== mine) {
        if (failure instanceof AppError) throw failure;
        throw expiredError('phiên đã kết thúc', failure);
      }
      if (failure instanceof AppError && REFUSED.has(failure.code)) {
        logger.info('session-expired', {
          code: failure.code,
          requestId: failure.context.requestId ?? '',
        });
        await end(true);
        throw expiredError('máy chủ từ chối phiên', failure);
      }
      throw failure;
    }
    if (epoch !== mine || !(await adopt(tokens))) {
      throw expiredError('phiên đã kết thúc trong lúc làm mới');
    }
    return tokens.accessToken;
  }

  async function refreshAccess(previous?: string): Promise<string> {
    // Somebody renewed meanwhile: the held token is the answer.
    if (previous !== undefined && access !== undefined && access !== previous) return access;
    if (!pending) {
      const run = renewOnce();
      pending = run;
      run.then(
        () => {
          if (pending === run) pending = null;
        },
        () => {
          if (pending === run) pending = null;
        },
      );
    }
    return pending;
  }

  async function accessToken(options: { forceRefresh?: boolean } = {}): Promise<string> {
    if (access !== undefined && options.forceRefresh !== true) return access;
    return refreshAccess();
  }

  /** Runs an account call with the access token; renews once when the service rejects it. */
  async function providers(): Promise<AuthProviders> {
    if (heldProviders) return heldProviders;
    try {
      heldProviders = await api.providers();
      return heldProviders;
    } catch {
      // Nothing held, so the next call asks again.
      return { ...DEFAULT_PROVIDERS };
    }
  }

  async function withAuth<T>(call: (token: string) => Promise<T>): Promise<T> {
    const token = await accessToken();
    try {
      return await call(token);
    } catch (failure) {
      if (!(failure instanceof AppError) || !RETRY_ONCE.has(failure.code)) throw failure;
      return call(await refreshAccess(token));
    }
  }

  return {
    getState: () => state,

    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    init() {
      if (state.status !== 'loading') return Promise.resolve();
      initRun ??= (async () => {
        let stored = null;
        try {
          stored = await inVault(() => vault.load());
        } catch (failure) {
          logger.warn('session-load-failed', { error: errorText(failure) });
        }
        if (stored) {
          refresh = stored.refreshToken;
          publish({ status: 'signedIn', user: stored.user, expired: false });
        } else {
          publish({ status: 'signedOut', expired: false });
        }
      })();
      return initRun;
    },

    providers,

    register: (email, password, fullName) =>
      signIn('register', () =>
        api.register({ email: email.trim(), password, fullName: fullName.trim() }),
      ),

    login: (email, password) =>
      signIn('password', () => api.login({ email: email.trim(), password })),

    async loginGoogle() {
      const mine = googleCancels;
      const cancelled = () => googleCancels !== mine;
      const offered = await providers();
      const clientId = offered.googleClientId;
      if (!google || offered.google !== true || !clientId) {
        throw new AppError('AUTH_NOT_CONFIGURED', 'chưa cấu hình Google');
      }
      await signIn('google', async () => {
        if (cancelled()) throw googleCancelled();
        const result = await google.signIn(clientId);
        if (cancelled()) throw googleCancelled();
        const tokens = await api.google(result);
        if (cancelled()) {
          api.logout(tokens.refreshToken).catch(() => {});
          throw googleCancelled();
        }
        return tokens;
      });
    },

    async cancelGoogle() {
      googleCancels += 1;
      await google?.cancel();
    },

    async forgot(email) {
      await api.forgot(email.trim());
    },

    reset: (email, code, newPassword) =>
      signIn('reset', () => api.reset({ email: email.trim(), code: code.trim(), newPassword })),

    async logout() {
      const held = refresh;
      await end(false);
      if (held !== undefined) {
        try {
          await api.logout(held);
        } catch (failure) {
          logger.warn('logout-server-failed', {
            code: failure instanceof AppError ? failure.code : 'UNKNOWN',
          });
        }
      }
      logger.info('signed-out');
    },

    accessToken,
    refreshAccess,

    expire() {
      if (state.status !== 'signedIn') return;
      void end(true);
    },

    me: () => withAuth((token) => api.me(token)),

    async deleteAccount(body) {
      await withAuth((token) => api.deleteMe(token, body));
      await end(false);
      logger.info('account-deleted');
    },
  };
}
