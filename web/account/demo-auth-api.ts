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

export function createDemoAuthApi(now: () => number = () => Date.now()): AuthApi {
  let current: User | null = null;
  const tokensFor = (user: User): Tokens => ({
    accessToken: DEMO_ACCESS,
    refreshToken: DEMO_REFRESH,
    expiresIn: 3600,
    user,
  });
  const ensureUser = (): User =>
    (current ??= demoUser(DEFAULT_DEMO_USER.email, DEFAULT_DEMO_USER.fullName));

  return {
    providers: async () => ({
      password: true,
      google: false,
      passwordReset: false,
      googleClientId: null,
    }),
    register: async ({ email, fullName }) => tokensFor((current = demoUser(email, fullName))),
    login: async ({ email }) => {
      const at = email.indexOf('@');
      return tokensFor((current = demoUser(email, at < 0 ? email : email.slice(0, at))));
    },
    refresh: async () => tokensFor(ensureUser()),
    logout: async () => {},
    google: async () => notInDemo(),
    forgot: async () => notInDemo(),
    reset: async () => notInDemo(),
    me: async (): Promise<AccountInfo> => ({
      user: current ?? demoUser(DEFAULT_DEMO_USER.email, DEFAULT_DEMO_USER.fullName),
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
