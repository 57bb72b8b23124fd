// The offline account service of the demo mode: one current user in memory, any password.
import { AppError } from '../core/errors';
import type { AuthApi } from './auth-api';
import type { AccountInfo, Tokens, User } from './records';

const DEMO_ACCESS = 'demo-access';
const DEMO_REFRESH = 'demo-refresh';
const DAY_MS = 86_400_000;

const DEFAULT_DEMO_USER = { email: 'giaovien@demo.local', fullName: 'Giáo viên' };

function demoUser(email: string, fullName: string): User {
  return { id: 'demo', email, fullName, plan: 'demo', hasPassword: true, hasGoogle: false };
}

function notInDemo(): never {
  throw new AppError('AUTH_NOT_CONFIGURED', 'bản minh họa');
}

const localPart = (email: string) => {
  const at = email.indexOf('@');
  return at < 0 ? email : email.slice(0, at);
};

/**
 * `storedUser` gives the account of the stored sign-in: after a restart the demo holds no
 * user in memory, and its renewal must not put the fixed teacher in the place of that one.
 */
export function createDemoAuthApi(
  now: () => number = () => Date.now(),
  storedUser: () => Promise<User | null> = async () => null,
): AuthApi {
  let current: User | null = null;
  const tokensFor = (user: User): Tokens => ({
    accessToken: DEMO_ACCESS,
    refreshToken: DEMO_REFRESH,
    expiresIn: 3600,
    user,
  });
  const ensureUser = async (): Promise<User> => {
    if (current) return current;
    const stored = await storedUser().catch(() => null);
    const user = stored
      ? demoUser(
          stored.email,
          typeof stored.fullName === 'string' ? stored.fullName : localPart(stored.email),
        )
      : demoUser(DEFAULT_DEMO_USER.email, DEFAULT_DEMO_USER.fullName);
    return (current ??= user);
  };

  return {
    providers: async () => ({
      password: true,
      google: false,
      passwordReset: false,
      googleClientId: null,
    }),
    register: async ({ email, fullName }) => tokensFor((current = demoUser(email, fullName))),
    login: async ({ email }) => tokensFor((current = demoUser(email, localPart(email)))),
    refresh: async () => tokensFor(await ensureUser()),
    logout: async () => {},
    google: async () => notInDemo(),
    forgot: async () => notInDemo(),
    reset: async () => notInDemo(),
    me: async (): Promise<AccountInfo> => ({
      user: await ensureUser(),
      quota: {
        lessonPlans: { used: 0, limit: 99 },
        exams: { used: 0, limit: 99 },
        sectionRequests: { used: 0, limit: 999 },
        resetAt: new Date(now() + DAY_MS).toISOString(),
      },
    }),
    deleteMe: async () => {
      current = null;
    },
  };
}
