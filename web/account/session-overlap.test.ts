import { expect, it } from 'vitest';
import { createDemoAuthApi } from './demo-auth-api';
import { memoryVault, sessionOver } from './testing/stub-api';

// A sign-out publishes "signed out" only if nobody signed in meanwhile: the root resets every
// page store on that state, which must not happen to a session that is already back.
it('a sign-in begun while a sign-out still clears the vault has the last word', async () => {
  const vault = memoryVault();
  let releaseClear = () => {};
  const clear = vault.clear;
  const { session } = sessionOver(createDemoAuthApi(), undefined, vault);
  await session.init();
  await session.login('lan@example.vn', 'x');
  vault.clear = () =>
    new Promise<void>((resolve) => {
      releaseClear = () => void clear().then(resolve);
    });
  const seen: string[] = [];
  session.subscribe(() => seen.push(session.getState().status));
  const out = session.logout();
  const back = session.login('lan@example.vn', 'x');
  await new Promise((r) => setTimeout(r, 10));
  releaseClear();
  await Promise.all([out, back]);
  expect(seen).toEqual(['signedIn']);
  expect(session.getState()).toMatchObject({ status: 'signedIn', expired: false });
  expect(vault.stored).toMatchObject({ refreshToken: 'demo-refresh' });
  expect(await session.accessToken()).toBe('demo-access');
});
