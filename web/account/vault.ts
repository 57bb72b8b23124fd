// Where the sign-in lives between runs: the refresh token and the user. The native runtime
// keeps the token in the desktop's credential store (the settings file only while the store
// refuses it); the browser runtime keeps both in its own storage.
import { failureText, type Logger } from '../core/logger';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import { isRecord } from '../api/json';
import { isStoredUser, type User } from './records';
import { withoutSecrets } from './secret-text';

export interface StoredSignIn {
  refreshToken: string;
  user: User;
}

export interface SessionVault {
  load(): Promise<StoredSignIn | null>;
  save(signIn: StoredSignIn): Promise<void>;
  clear(): Promise<void>;
}

/** Calls a native command by name; fails with its failure text. */
export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export const USER_KEY = 'account.user';
export const FALLBACK_TOKEN_KEY = 'account.refreshToken';
export const SESSION_KEY = 'account.session';
export const SECRET_KEY = 'refresh_token';

async function readOrAbsent(storage: StorageAdapter, key: string): Promise<unknown> {
  try {
    return await storage.get(key);
  } catch {
    return undefined;
  }
}

async function ignoring(step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch {
    // each step of a clear runs whatever the one before it met
  }
}

/** The credential store is asked again on every call, so a store that comes back is used. */
export function createKeyringVault(
  invoke: Invoke,
  storage: StorageAdapter,
  logger: Logger,
): SessionVault {
  const unavailable = (op: 'get' | 'set', failure: unknown, secret?: string) =>
    logger.warn('keyring-unavailable', {
      op,
      error: withoutSecrets(failureText(failure), secret),
    });

  return {
    async load() {
      const user = await readOrAbsent(storage, USER_KEY);
      // Without a user there is nothing to sign in as; the store is not even asked.
      if (!isStoredUser(user)) return null;
      let token: unknown = null;
      try {
        token = await invoke('secret_get', { key: SECRET_KEY });
      } catch (failure) {
        unavailable('get', failure);
      }
      if (typeof token !== 'string') token = await readOrAbsent(storage, FALLBACK_TOKEN_KEY);
      // An empty token is no token.
      return typeof token === 'string' && token !== '' ? { refreshToken: token, user } : null;
    },

    async save({ refreshToken, user }) {
      let stored = false;
      try {
        await invoke('secret_set', { key: SECRET_KEY, value: refreshToken });
        stored = true;
      } catch (failure) {
        unavailable('set', failure, refreshToken);
      }
      if (stored) await ignoring(() => storage.set(FALLBACK_TOKEN_KEY, null));
      else await storage.set(FALLBACK_TOKEN_KEY, refreshToken);
      await storage.set(USER_KEY, user);
    },

    async clear() {
      await ignoring(() => invoke('secret_delete', { key: SECRET_KEY }));
      await ignoring(() => storage.set(FALLBACK_TOKEN_KEY, null));
      await ignoring(() => storage.set(USER_KEY, null));
    },
  };
}

/** The browser runtime's vault: one record in the page's own storage. */
export function createStoreVault(storage: StorageAdapter): SessionVault {
  return {
    async load() {
      const stored = await readOrAbsent(storage, SESSION_KEY);
      if (!isRecord(stored) || typeof stored.refreshToken !== 'string') return null;
      if (stored.refreshToken === '') return null;
      if (!isStoredUser(stored.user)) return null;
      return { refreshToken: stored.refreshToken, user: stored.user };
    },
    save: ({ refreshToken, user }) => storage.set(SESSION_KEY, { refreshToken, user }),
    clear: () => storage.set(SESSION_KEY, null),
  };
}
