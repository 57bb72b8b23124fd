// The account service: one thin call per endpoint under /v1/auth/ and /v1/me. The session is
// its only caller; it owns the tokens and decides what a failure means.
import type { ApiClient, RequestOptions } from '../api/client';
import {
  accountInfoFromReply,
  providersFromReply,
  tokensFromReply,
  type AccountInfo,
  type AuthProviders,
  type Tokens,
} from './records';

export type DeleteBody = { password: string } | { confirmEmail: string };

export interface AuthApi {
  providers(): Promise<AuthProviders>;
  register(input: { email: string; password: string; fullName: string }): Promise<Tokens>;
  login(input: { email: string; password: string }): Promise<Tokens>;
  google(input: { code: string; codeVerifier: string; redirectUri: string }): Promise<Tokens>;
  refresh(refreshToken: string): Promise<Tokens>;
  logout(refreshToken: string): Promise<void>;
  forgot(email: string): Promise<void>;
  reset(input: { email: string; code: string; newPassword: string }): Promise<Tokens>;
  me(accessToken: string): Promise<AccountInfo>;
  deleteMe(accessToken: string, body: DeleteBody): Promise<void>;
}

// A service validation failure must reach the form as itself, not as a generation failure.
const SIGN_IN: RequestOptions = Object.freeze({
  auth: false,
  keepCodes: Object.freeze(['VALIDATION_ERROR'] as const),
});
const bearer = (token: string): RequestOptions => ({ auth: false, bearer: token });

export function createAuthApi(client: ApiClient): AuthApi {
  const post = (path: string, body: unknown) => client.post(path, body, SIGN_IN);
  return {
    providers: async () =>
      providersFromReply(await client.request('GET', '/v1/auth/providers', undefined, SIGN_IN)),
    register: async ({ email, password, fullName }) =>
      tokensFromReply(await post('/v1/auth/register', { email, password, fullName })),
    login: async ({ email, password }) =>
      tokensFromReply(await post('/v1/auth/login', { email, password })),
    google: async ({ code, codeVerifier, redirectUri }) =>
      tokensFromReply(await post('/v1/auth/google', { code, codeVerifier, redirectUri })),
    refresh: async (refreshToken) =>
      tokensFromReply(await post('/v1/auth/refresh', { refreshToken })),
    logout: async (refreshToken) => {
      await post('/v1/auth/logout', { refreshToken });
    },
    forgot: async (email) => {
      await post('/v1/auth/password/forgot', { email });
    },
    reset: async ({ email, code, newPassword }) =>
      tokensFromReply(await post('/v1/auth/password/reset', { email, code, newPassword })),
    me: async (accessToken) =>
      accountInfoFromReply(await client.request('GET', '/v1/me', undefined, bearer(accessToken))),
    deleteMe: async (accessToken, body) => {
      await client.request('DELETE', '/v1/me', body, bearer(accessToken));
    },
  };
}
