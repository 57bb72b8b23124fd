// The browser leg of a Google sign-in, through the native loopback command: the page makes
// the PKCE values, the command opens the system browser and catches the redirect.
import { isRecord } from '../api/json';
import { AppError } from '../core/errors';
import { failureText } from '../core/logger';
import { authorizationUrl, codeChallenge, randomBase64url } from './pkce';
import { withoutSecrets } from './secret-text';
import type { Invoke } from './vault';

export interface GoogleSignInResult {
  code: string;
  codeVerifier: string;
  redirectUri: string;
}

export interface GoogleSignIn {
  signIn(clientId: string): Promise<GoogleSignInResult>;
  cancel(): Promise<void>;
}

export const GOOGLE_WAIT_SECS = 180;
/** The native command's text for a cancelled sign-in. */
export const GOOGLE_CANCELLED = 'người dùng đã huỷ đăng nhập Google';

export function createGoogleSignIn(invoke: Invoke): GoogleSignIn {
  return {
    async signIn(clientId) {
      const codeVerifier = randomBase64url(48);
      const state = randomBase64url(16);
      const authUrl = authorizationUrl(clientId, await codeChallenge(codeVerifier), state);
      let answer: unknown;
      try {
        answer = await invoke('google_oauth_loopback', {
          authUrl,
          expectedState: state,
          timeoutSecs: GOOGLE_WAIT_SECS,
        });
      } catch (failure) {
        const text = withoutSecrets(failureText(failure), codeVerifier, state).slice(0, 120);
        throw new AppError('GOOGLE_AUTH_FAILED', text, [], { cause: failure });
      }
      // The answer's members are read by name; their order is the command's business.
      if (
        !isRecord(answer) ||
        typeof answer.code !== 'string' ||
        answer.code === '' ||
        typeof answer.redirectUri !== 'string'
      ) {
        throw new AppError('GOOGLE_AUTH_FAILED', 'phản hồi đăng nhập Google sai cấu trúc');
      }
      if (answer.state !== state) throw new AppError('GOOGLE_AUTH_FAILED', 'state không khớp');
      return { code: answer.code, codeVerifier, redirectUri: answer.redirectUri };
    },
    async cancel() {
      try {
        await invoke('google_oauth_cancel');
      } catch {
        // nothing waits, or the wait has ended anyway
      }
    },
  };
}
