// Accounts in the real program window. With a private session bus and a throw-away
// keyring, the sign-in lives in the desktop's credential store across a restart and a
// sign-out removes it. With a throw-away default browser, a Google sign-in runs end to end:
// the program's loopback command, then the exchange at a fake service.
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createFakeService, type FakeService } from '../tools/fake-service/server.mjs';
import { setUpProfileNative, signInNative } from './sign-in';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

let session: Session | undefined;
afterEach(async () => {
  await session?.close();
  session = undefined;
});

const settings = (dataHome: string): Record<string, unknown> =>
  JSON.parse(readFileSync(join(dataHome, 'vn.norvane.mentaro', 'settings.json'), 'utf8'));

/** Clicks the button of an open dialog by its text. */
const clickInDialog = (s: Session, text: string) =>
  s.execute(
    `const b = [...document.querySelectorAll('[role="dialog"] button')]
       .find((e) => e.textContent.trim() === arguments[0]);
     b.click();`,
    [text],
  );

describe('with the desktop credential store', () => {
  let home: string;
  let env: Record<string, string>;
  const daemons: ChildProcess[] = [];

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), 'mentaro-keyring-'));
    const run = join(home, 'run');
    mkdirSync(run, { mode: 0o700 });
    env = {
      HOME: home,
      XDG_RUNTIME_DIR: run,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
    };
    // A session bus of our own, so nothing reaches the user's keyring.
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    daemons.push(bus);
    env.DBUS_SESSION_BUS_ADDRESS = await new Promise<string>((resolve, reject) => {
      let out = '';
      bus.stdout!.on('data', (d: Buffer) => {
        out += d.toString();
        if (out.includes('\n')) resolve(out.split('\n')[0].trim());
      });
      bus.once('exit', () => reject(new Error('dbus-daemon ended')));
    });
    // An unlocked keyring with a random password; it answers no prompt.
    const keyring = spawn(
      'gnome-keyring-daemon',
      ['--foreground', '--unlock', '--components=secrets'],
      { env: { ...process.env, ...env }, stdio: ['pipe', 'ignore', 'ignore'] },
    );
    daemons.push(keyring);
    keyring.stdin!.end(Math.random().toString(36).slice(2));
    const until = Date.now() + 10_000;
    for (;;) {
      const owner = spawnSync(
        'dbus-send',
        [
          '--session',
          '--print-reply',
          '--dest=org.freedesktop.DBus',
          '/',
          'org.freedesktop.DBus.NameHasOwner',
          'string:org.freedesktop.secrets',
        ],
        { env: { ...process.env, ...env }, encoding: 'utf8' },
      );
      if (owner.stdout.includes('boolean true')) break;
      if (Date.now() > until) throw new Error('the keyring did not start');
      await sleep(100);
    }
  });

  afterAll(() => {
    for (const d of daemons.reverse()) d.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true, maxRetries: 10 });
  });

  /** The refresh token in the store, or null when the item does not exist. */
  function storedSecret(): string | null {
    const r = spawnSync(
      'secret-tool',
      ['lookup', 'service', 'vn.norvane.mentaro', 'account', 'refresh_token'],
      { env: { ...process.env, ...env }, encoding: 'utf8' },
    );
    return r.status === 0 ? r.stdout : null;
  }

  test('signed in, the program restarts signed in; signing out removes the item', async () => {
    session = await startProgram({ env });
    await signInNative(session);
    await setUpProfileNative(session);
    expect(storedSecret()).toBe('demo-refresh');
    expect(settings(env.XDG_DATA_HOME)).toMatchObject({
      'account.user': { id: 'demo', email: 'lan@example.vn' },
      'account.refreshToken': null,
    });
    await session.close();

    session = await startProgram({ env });
    await session.waitFor(`return !!document.querySelector('.kx-sidebar')`);
    expect(await session.execute(`return !!document.querySelector('#login-email')`)).toBe(false);
    writeFileSync('/tmp/native-accounts-restarted.png', await session.screenshot());

    await session.click('button[aria-label="Tài khoản"]');
    await session.waitFor(`return document.body.textContent.includes('Gói: demo')`);
    // The renewal after the restart kept the account that signed in, on screen and stored.
    const shown = await session.execute<string>(
      `return document.querySelector('[role="dialog"]').textContent`,
    );
    expect(shown).toContain('lan@example.vn');
    expect(shown).not.toContain('giaovien@demo.local');
    expect(settings(env.XDG_DATA_HOME)).toMatchObject({
      'account.user': { id: 'demo', email: 'lan@example.vn', fullName: 'lan' },
    });
    await clickInDialog(session, 'Đăng xuất');
    await session.waitFor(`return !!document.querySelector('#login-email')`);
    expect(storedSecret()).toBeNull();
    expect(settings(env.XDG_DATA_HOME)).toMatchObject({
      'account.user': null,
      'account.refreshToken': null,
    });
  });
});

describe('Google sign-in end to end', () => {
  let home: string;
  let visits: string;
  let fake: FakeService;

  // The stand-in browser plays Google: it answers the sign-in with a code issued for the
  // URL's challenge, which the fake service then checks against the page's verifier.
  const BROWSER = `
import { appendFileSync } from 'node:fs';
const url = new URL(process.argv[2]);
appendFileSync(process.env.E2E_VISITS, JSON.stringify({ opened: url.href }) + '\\n');
const q = url.searchParams;
const query = 'state=' + encodeURIComponent(q.get('state')) +
  '&code=' + encodeURIComponent('pkce.' + q.get('code_challenge'));
const res = await fetch(q.get('redirect_uri') + '?' + query);
appendFileSync(process.env.E2E_VISITS, JSON.stringify({ status: res.status }) + '\\n');
`;

  beforeAll(async () => {
    fake = await createFakeService({
      google: { clientId: 'e2e.apps.googleusercontent.com', fullName: 'Trần Google' },
    });
    home = mkdtempSync(join(tmpdir(), 'mentaro-google-signin-'));
    visits = join(home, 'visits.jsonl');
    const apps = join(home, 'data', 'applications');
    mkdirSync(apps, { recursive: true });
    mkdirSync(join(home, 'config'), { recursive: true });
    const browser = join(home, 'browser.mjs');
    writeFileSync(browser, BROWSER);
    chmodSync(browser, 0o755);
    writeFileSync(
      join(apps, 'e2e-google.desktop'),
      `[Desktop Entry]\nType=Application\nName=E2E Google\nExec=${process.execPath} ${browser} %u\n` +
        'MimeType=x-scheme-handler/https;\n',
    );
    writeFileSync(
      join(home, 'config', 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=e2e-google.desktop\n',
    );
  });

  afterAll(async () => {
    await fake?.close();
    rmSync(home, { recursive: true, force: true, maxRetries: 10 });
  });

  test('the page signs in through the loopback command and the service exchange', async () => {
    session = await startProgram({
      binary: TEST_PROGRAM,
      env: {
        XDG_DATA_HOME: join(home, 'data'),
        XDG_CONFIG_HOME: join(home, 'config'),
        E2E_VISITS: visits,
        MENTARO_TEST_CONNECT_SRC: fake.url,
      },
    });
    await session.waitFor('return document.readyState === "complete"');
    await session.navigate(
      `mentaro://localhost/index.html?e2e-service=${encodeURIComponent(fake.url)}`,
    );
    await session.waitFor(
      `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Đăng nhập với Google')`,
    );
    writeFileSync('/tmp/native-google-sign-in-screen.png', await session.screenshot());
    await session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Đăng nhập với Google').click()`,
    );
    // Signed in: the new account's first profile, with its name offered.
    await session.waitFor(
      `return document.querySelector('#profile-fullName')?.value === 'Trần Google'`,
      30_000,
    );
    writeFileSync('/tmp/native-google-signed-in.png', await session.screenshot());

    const [exchange] = fake.requestsTo('/v1/auth/google');
    const body = exchange.json as Record<string, string>;
    expect(Object.keys(body)).toEqual(['code', 'codeVerifier', 'redirectUri']);
    expect(body.redirectUri).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/callback$/);
    expect(body.codeVerifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
    const lines = readFileSync(visits, 'utf8')
      .trim()
      .split('\n')
      .map((l) => JSON.parse(l));
    const opened = new URL(lines[0].opened);
    expect(opened.origin + opened.pathname).toBe('https://accounts.google.com/o/oauth2/v2/auth');
    expect([...opened.searchParams.keys()]).toEqual([
      'client_id',
      'response_type',
      'scope',
      'code_challenge',
      'code_challenge_method',
      'state',
      'prompt',
      'redirect_uri',
    ]);
    expect(opened.searchParams.get('client_id')).toBe('e2e.apps.googleusercontent.com');
    expect(lines[1]).toEqual({ status: 200 });
    expect(existsSync(visits)).toBe(true);
  });
});
