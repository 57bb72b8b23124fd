// The account records the service answers. Replies are checked here before anything adopts
// them: a sign-in that answered something else must not become a half-made session.
import { isRecord } from '../api/json';
import { AppError } from '../core/errors';

export interface User {
  id: string;
  email: string;
  fullName: string;
  plan: string;
  hasPassword: boolean;
  hasGoogle: boolean;
}

export interface Tokens {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
  user: User;
}

export interface AuthProviders {
  password: boolean;
  google: boolean;
  passwordReset: boolean;
  googleClientId: string | null;
}

export interface QuotaCounter {
  used: number;
  limit: number;
}

export interface AccountInfo {
  user: User;
  quota: {
    lessonPlans: QuotaCounter;
    exams: QuotaCounter;
    sectionRequests: QuotaCounter;
    resetAt: string;
  };
}

/** What the session uses when the providers cannot be fetched. */
export const DEFAULT_PROVIDERS: Readonly<AuthProviders> = Object.freeze({
  password: true,
  google: false,
  passwordReset: false,
  googleClientId: null,
});

/** A stored user is usable when its id and e-mail address are texts. */
export function isStoredUser(value: unknown): value is User {
  return isRecord(value) && typeof value.id === 'string' && typeof value.email === 'string';
}

const isText = (v: unknown): v is string => typeof v === 'string';
const isNonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The whole record as the service defines it; extra members are left behind. */
function userOf(v: unknown): User | null {
  if (
    !isRecord(v) ||
    !isNonEmptyText(v.id) ||
    !isText(v.email) ||
    !isText(v.fullName) ||
    !isText(v.plan) ||
    typeof v.hasPassword !== 'boolean' ||
    typeof v.hasGoogle !== 'boolean'
  ) {
    return null;
  }
  const { id, email, fullName, plan, hasPassword, hasGoogle } = v;
  return { id, email, fullName, plan, hasPassword, hasGoogle };
}

function counterOf(v: unknown): QuotaCounter | null {
  return isRecord(v) && isNumber(v.used) && isNumber(v.limit)
    ? { used: v.used, limit: v.limit }
    : null;
}

function invalidReply(what: string): AppError {
  return new AppError('SERVICE_REPLY_INVALID', `phản hồi ${what} sai cấu trúc`);
}

export function tokensFromReply(reply: unknown): Tokens {
  const user = isRecord(reply) ? userOf(reply.user) : null;
  if (
    !isRecord(reply) ||
    !user ||
    !isNonEmptyText(reply.accessToken) ||
    !isNonEmptyText(reply.refreshToken) ||
    !isNumber(reply.expiresIn)
  ) {
    throw invalidReply('đăng nhập');
  }
  return {
    accessToken: reply.accessToken,
    refreshToken: reply.refreshToken,
    expiresIn: reply.expiresIn,
    user,
  };
}

export function accountInfoFromReply(reply: unknown): AccountInfo {
  const user = isRecord(reply) ? userOf(reply.user) : null;
  const q = isRecord(reply) && isRecord(reply.quota) ? reply.quota : null;
  const lessonPlans = counterOf(q?.lessonPlans);
  const exams = counterOf(q?.exams);
  const sectionRequests = counterOf(q?.sectionRequests);
  if (!user || !q || !lessonPlans || !exams || !sectionRequests || !isText(q.resetAt)) {
    throw invalidReply('tài khoản');
  }
  return { user, quota: { lessonPlans, exams, sectionRequests, resetAt: q.resetAt } };
}

export function providersFromReply(reply: unknown): AuthProviders {
  if (
    !isRecord(reply) ||
    typeof reply.password !== 'boolean' ||
    typeof reply.google !== 'boolean' ||
    typeof reply.passwordReset !== 'boolean' ||
    !(reply.googleClientId === null || isText(reply.googleClientId))
  ) {
    throw invalidReply('nhà cung cấp đăng nhập');
  }
  return {
    password: reply.password,
    google: reply.google,
    passwordReset: reply.passwordReset,
    googleClientId: reply.googleClientId,
  };
}
