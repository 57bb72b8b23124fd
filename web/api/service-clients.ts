// The two clients boot creates: generation calls wait long and renew the session's token;
// account calls are short and carry their own tokens.
import type { Ids } from '../core/ids';
import {
  createApiClient,
  type ApiClient,
  type HttpTransport,
  type TokenProvider,
  type UpdateRequired,
} from './client';

export const GENERATION_TIMEOUT_MS = 110_000;
export const ACCOUNT_TIMEOUT_MS = 15_000;

export interface ClientDeps {
  baseUrl: string;
  fetch: HttpTransport;
  ids: Ids;
  appVersion: string;
}

/** The platform's own fetch, called unbound-safe. */
export const platformTransport: HttpTransport = (url, init) => globalThis.fetch(url, init);

export function createGenerationClient(
  deps: ClientDeps & { auth: TokenProvider; onUpdateRequired?: UpdateRequired },
): ApiClient {
  return createApiClient({
    ...deps,
    timeoutMs: GENERATION_TIMEOUT_MS,
    timeoutCode: 'LLM_TIMEOUT',
  });
}

/** For the endpoints under /v1/auth/ and /v1/me, and the health check (without callback). */
export function createAccountClient(
  deps: ClientDeps & { onUpdateRequired?: UpdateRequired },
): ApiClient {
  return createApiClient({
    ...deps,
    timeoutMs: ACCOUNT_TIMEOUT_MS,
    timeoutCode: 'NETWORK_ERROR',
  });
}
