// The two vaults over the real local-storage adapter; the credential store is a stand-in
// that answers, refuses or fails as each case needs.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createLogger } from '../core/logger';
import { createLocalStorageAdapter } from '../core/storage/local-storage-adapter';
import { createDemoAuthApi } from './demo-auth-api';
import { createSessionManager } from './session';
import { createKeyringVault, createStoreVault, type Invoke } from './vault';

const USER = {
  id: 'u1',
  email: 'lan@example.vn',
  fullName: 'Lan',
  plan: 'free',
  hasPassword: true,
  hasGoogle: false,
};

let lines: Record<string, unknown>[];
const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });

/** A credential store holding one secret; `refuse` makes the next calls of a command fail. */
function store(initial: string | null = null) {
  let secret = initial;
  const refuse = new Map<string, number>();
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    const left = refuse.get(cmd) ?? 0;
    if (left > 0) {
      refuse.set(cmd, left - 1);
      throw `The name org.freedesktop.secrets was not provided (${String(args.value ?? '')})`;
    }
    if (cmd === 'secret_get') return secret;
    if (cmd === 'secret_set') secret = String(args.value);
    if (cmd === 'secret_delete') secret = null;
    return null;
  });
  return {
    invoke: invoke as unknown as Invoke,
    calls: invoke.mock.calls,
    secret: () => secret,
    refuse: (cmd: string, times = 1) => refuse.set(cmd, times),
  };
}

const item = (k: string) => JSON.parse(localStorage.getItem(`mentaro:${k}`) ?? 'null');
const put = (k: string, v: unknown) => localStorage.setItem(`mentaro:${k}`, JSON.stringify(v));

beforeEach(() => {
  localStorage.clear();
  lines = [];
});

describe('credential-store vault: load', () => {
  it.each<[string, string | null, Record<string, unknown>, string | null, number]>([
    ['a token in the store but no stored user: none, the store not asked', 'r-1', {}, null, 0],
    ['a token in the store and a valid user', 'r-1', { 'account.user': USER }, 'r-1', 1],
    [
      'the store answers null: the fallback key is read',
      null,
      { 'account.user': USER, 'account.refreshToken': 'r-fallback' },
      'r-fallback',
      1,
    ],
    [
      'the store answers the empty text: none, the fallback key is not read',
      '',
      { 'account.user': USER, 'account.refreshToken': 'r-fallback' },
      null,
      1,
    ],
    [
      'a stored user without an e-mail address is no user',
      'r-1',
      { 'account.user': { id: 'u1' } },
      null,
      0,
    ],
  ])('%s', async (_, secret, seeded, token, asked) => {
    const s = store(secret);
    for (const [k, v] of Object.entries(seeded)) put(k, v);
    const loaded = await createKeyringVault(s.invoke, createLocalStorageAdapter(), logger).load();
    expect(loaded).toEqual(token === null ? null : { refreshToken: token, user: USER });
    expect(s.calls.filter(([c]) => c === 'secret_get')).toHaveLength(asked);
  });

  it('a store that fails to read logs keyring-unavailable and the fallback key is used', async () => {
    const s = store('r-1');
    s.refuse('secret_get');
    put('account.user', USER);
    put('account.refreshToken', 'r-fallback');
    const loaded = await createKeyringVault(s.invoke, createLocalStorageAdapter(), logger).load();
    expect(loaded).toEqual({ refreshToken: 'r-fallback', user: USER });
    expect(lines).toEqual([
      expect.objectContaining({ level: 'warn', msg: 'keyring-unavailable', op: 'get' }),
    ]);
  });
});

describe('credential-store vault: save and clear', () => {
  it('secret_set failing once: fallback key and a warning; a working store then clears it', async () => {
    const s = store();
    const vault = createKeyringVault(s.invoke, createLocalStorageAdapter(), logger);
    s.refuse('secret_set');
    await vault.save({ refreshToken: 'r-secret-1', user: USER });
    expect(item('account.refreshToken')).toBe('r-secret-1');
    expect(item('account.user')).toEqual(USER);
    expect(s.secret()).toBeNull();
    expect(lines).toEqual([
      expect.objectContaining({ level: 'warn', msg: 'keyring-unavailable', op: 'set' }),
    ]);
    // The store's failure text carried the token; the log line does not.
    expect(JSON.stringify(lines)).not.toContain('r-secret-1');
    expect(lines[0].error).toContain('***');

    await vault.save({ refreshToken: 'r-secret-2', user: USER });
    expect(s.secret()).toBe('r-secret-2');
    expect(item('account.refreshToken')).toBeNull();
    expect(await vault.load()).toEqual({ refreshToken: 'r-secret-2', user: USER });
  });

  it('clear runs every step even when the store fails', async () => {
    const s = store('r-1');
    s.refuse('secret_delete');
    put('account.user', USER);
    put('account.refreshToken', 'r-fallback');
    await createKeyringVault(s.invoke, createLocalStorageAdapter(), logger).clear();
    expect(item('account.user')).toBeNull();
    expect(item('account.refreshToken')).toBeNull();
  });

  it('a session over a failing store stays signed in for the run, and the next run too', async () => {
    const s = store();
    s.refuse('secret_set', 5);
    s.refuse('secret_get', 5);
    const make = () =>
      createSessionManager({
        api: createDemoAuthApi(),
        vault: createKeyringVault(s.invoke, createLocalStorageAdapter(), logger),
        logger,
      });
    const first = make();
    await first.init();
    await first.login('lan@example.vn', 'bất kỳ');
    const second = make();
    await second.init();
    expect(second.getState()).toMatchObject({ status: 'signedIn', user: { id: 'demo' } });
    expect(JSON.stringify(lines)).not.toContain('demo-refresh');
  });
});

describe('demo renewal after a restart', () => {
  it.each(['credential-store vault', 'settings vault'])(
    'with the %s the renewal keeps the account that signed in',
    async (kind) => {
      const s = store();
      const make = () => {
        const vault =
          kind === 'settings vault'
            ? createStoreVault(createLocalStorageAdapter())
            : createKeyringVault(s.invoke, createLocalStorageAdapter(), logger);
        return createSessionManager({
          api: createDemoAuthApi(undefined, async () => (await vault.load())?.user ?? null),
          vault,
          logger,
        });
      };
      const first = make();
      await first.init();
      await first.login('an.tran@truong.edu.vn', 'bất kỳ');
      const signedIn = { id: 'demo', email: 'an.tran@truong.edu.vn', fullName: 'an.tran' };

      const second = make();
      await second.init();
      await second.accessToken();
      expect(second.getState()).toMatchObject({ status: 'signedIn', user: signedIn });
      expect((await second.me()).user).toMatchObject(signedIn);
      const stored =
        kind === 'settings vault' ? item('account.session')?.user : item('account.user');
      expect(stored).toMatchObject(signedIn);
    },
  );
});

describe('settings vault', () => {
  it.each<[string, unknown, boolean]>([
    ['a whole record', { refreshToken: 'r', user: USER }, true],
    ['a user without an id', { refreshToken: 'r', user: { email: 'a@b.c' } }, false],
    ['a token that is not a text', { refreshToken: 1, user: USER }, false],
    ['an empty token', { refreshToken: '', user: USER }, false],
    ['not a record', 'r', false],
  ])('%s', async (_, stored, usable) => {
    put('account.session', stored);
    expect(await createStoreVault(createLocalStorageAdapter()).load()).toEqual(
      usable ? stored : null,
    );
  });

  it('saves and clears the one record', async () => {
    const vault = createStoreVault(createLocalStorageAdapter());
    await vault.save({ refreshToken: 'r', user: USER });
    expect(item('account.session')).toEqual({ refreshToken: 'r', user: USER });
    await vault.clear();
    expect(item('account.session')).toBeNull();
  });
});
