// The values of one Google sign-in: a fresh code verifier and state, and the S256 challenge.

/** base64 with "-" and "_" for "+" and "/", without the "=" padding. */
export function base64url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

export function randomBase64url(byteCount: number): string {
  return base64url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

/** SHA-256 of the verifier's UTF-8 bytes, base64url. */
export async function codeChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export const GOOGLE_AUTH_ENDPOINT = 'https://accounts.google.com/o/oauth2/v2/auth';

/** The authorization URL; the native command appends the redirect URI. */
export function authorizationUrl(clientId: string, challenge: string, state: string): string {
  const query = new URLSearchParams([
    ['client_id', clientId],
    ['response_type', 'code'],
    ['scope', 'openid email profile'],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
    ['state', state],
    ['prompt', 'select_account'],
  ]);
  return `${GOOGLE_AUTH_ENDPOINT}?${query.toString()}`;
}
