// An account service for screen tests: the demo's answers unless a test gives its own.
import { vi } from 'vitest';
import { createLogger } from '../../core/logger';
import type { AuthApi } from '../auth-api';
import { createDemoAuthApi } from '../demo-auth-api';
import type { GoogleSignIn } from '../google-sign-in';
import { createSessionManager } from '../session';
import type { SessionVault } from '../vault';

export function stubApi(over: Partial<AuthApi> = {}): AuthApi {
  const demo = createDemoAuthApi();
  const api = { ...demo, ...over };
  for (const key of Object.keys(api) as Array<keyof AuthApi>) {
    api[key] = vi.fn(api[key]) as never;
  }
  return api;
}

export function memoryVault(): SessionVault & { stored: unknown } {
  const vault = {
    stored: null as unknown,
    load: async () => vault.stored as never,
    save: async (s: unknown) => void (vault.stored = s),
    clear: async () => void (vault.stored = null),
  };
  return vault;
}

export function sessionOver(api: AuthApi, google?: GoogleSignIn, vault = memoryVault()) {
  const lines: Record<string, unknown>[] = [];
  const session = createSessionManager({
    api,
    vault,
    logger: createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) }),
    google,
  });
  return { session, lines, vault };
}
