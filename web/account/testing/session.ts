// A session whose state a test sets by hand, for screens that only watch it. Operations a
// test does not give fail loudly.
import type { User } from '../records';
import type { SessionManager, SessionState } from '../session';

export const TEST_USER: Readonly<User> = Object.freeze({
  id: 'u-lan',
  email: 'lan@example.vn',
  fullName: 'Nguyễn Thị Lan',
  plan: 'free',
  hasPassword: true,
  hasGoogle: false,
});

export const signedInAs = (id = TEST_USER.id, over: Partial<User> = {}): SessionState => ({
  status: 'signedIn',
  user: { ...TEST_USER, id, ...over },
  expired: false,
});

export interface ManualSession extends SessionManager {
  /** Replaces the state and tells the listeners. */
  set(state: SessionState): void;
}

export function manualSession(
  initial: SessionState,
  operations: Partial<SessionManager> = {},
): ManualSession {
  let state = initial;
  const listeners = new Set<() => void>();
  const missing = (name: string) => () => {
    throw new Error(`${name} is not part of this test`);
  };
  const base = {
    init: async () => {},
    providers: async () => ({
      password: true,
      google: false,
      passwordReset: true,
      googleClientId: null,
    }),
    register: missing('register'),
    login: missing('login'),
    loginGoogle: missing('loginGoogle'),
    cancelGoogle: async () => {},
    forgot: missing('forgot'),
    reset: missing('reset'),
    logout: missing('logout'),
    accessToken: missing('accessToken'),
    refreshAccess: missing('refreshAccess'),
    expire: () => {},
    me: missing('me'),
    deleteAccount: missing('deleteAccount'),
  } as unknown as SessionManager;
  return {
    ...base,
    ...operations,
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    set(next) {
      state = next;
      for (const l of [...listeners]) l();
    },
  };
}
