// The Google sign-in's browser leg in the real program: a throw-away desktop configuration
// makes a small program the default https handler. It notes the URL it is given and, like
// a browser coming back from Google, requests the redirect URI in it.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { connect } from 'node:net';
import { join } from 'node:path';
import { createFakeService, type FakeService } from '../tools/fake-service/server.mjs';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

type Outcome = { ok: true; value: unknown; keys?: string[] } | { ok: false; error: string };

const AUTH_URL =
  'https://accounts.google.com/o/oauth2/v2/auth?client_id=e2e.apps&response_type=code' +
  '&scope=openid%20email&code_challenge=Xy-z_0&code_challenge_method=S256&state=';

const SIGNED_IN_PAGE =
  '<!doctype html><meta charset="utf-8"><title>Tavira AI</title>' +
  '<p style="font:16px sans-serif;margin:3em">' +
  'Đã đăng nhập Google. Thầy cô có thể đóng thẻ này và quay lại Tavira AI.</p>';

let session: Session;
let home: string;
let visits: string;

// The stand-in browser. With "stay" in the state, or in E2E_BROWSER, it only notes the URL,
// like a teacher who has not finished signing in; otherwise it asks for a favicon first, as
// browsers do.
const BROWSER = `
import { appendFileSync } from 'node:fs';
const url = process.argv[2];
const note = (entry) => appendFileSync(process.env.E2E_VISITS, JSON.stringify(entry) + '\\n');
note({ opened: url });
const state = new URL(url).searchParams.get('state');
const redirect = new URL(url).searchParams.get('redirect_uri');
const query = 'state=' + encodeURIComponent(state) + '&code=4%2F0AVG-e2e+code&scope=email';
if (process.env.E2E_BROWSER === 'stay') {
  // the flow plays the browser's connections itself
} else if (state.includes('chromium')) {
  // A real browser: it must get the whole page, not a reset connection.
  const { execFileSync } = await import('node:child_process');
  const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run',
    '--user-data-dir=' + process.env.E2E_CHROMIUM_PROFILE];
  const dom = execFileSync('/usr/bin/chromium', [...flags, '--dump-dom', redirect + '?' + query],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  note({ dom });
} else if (state.includes('idle')) {
  // Local programs that connect and say nothing, ahead of the browser's redirect; noted is
  // how many of them the listener still held open when the redirect was answered.
  const net = await import('node:net');
  const port = Number(new URL(redirect).port);
  const ended = new Set();
  const idle = await Promise.all(Array.from({ length: 6 }, () => new Promise((connected) => {
    const socket = net.connect(port, '127.0.0.1', () => connected(socket));
    socket.on('data', () => {});
    for (const event of ['end', 'close', 'error']) socket.on(event, () => ended.add(socket));
  })));
  const res = await fetch(redirect + '?' + query);
  note({ status: res.status, idleOpen: idle.length - ended.size });
  for (const socket of idle) socket.destroy();
} else if (!state.includes('stay')) {
  const favicon = await fetch(new URL('/favicon.ico', redirect));
  note({ favicon: favicon.status });
  const res = await fetch(redirect + '?' + query);
  note({ status: res.status, type: res.headers.get('content-type'),
         length: res.headers.get('content-length'), body: await res.text() });
}
`;

/** A data folder whose default browser is the stand-in. */
function dataHomeWithBrowser(name: string): string {
  const apps = join(home, name, 'applications');
  mkdirSync(apps, { recursive: true });
  const browser = join(home, 'browser.mjs');
  writeFileSync(
    join(apps, 'e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${process.execPath} ${browser} %u\n` +
      'MimeType=x-scheme-handler/https;x-scheme-handler/http;\n',
  );
  return join(home, name);
}

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-google-'));
  visits = join(home, 'visits.jsonl');
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'browser.mjs'), BROWSER);
  const dataHome = dataHomeWithBrowser('data');
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n' +
      'x-scheme-handler/http=e2e-browser.desktop\n',
  );
  session = await startProgram({
    env: {
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: join(home, 'config'),
      E2E_VISITS: visits,
      E2E_CHROMIUM_PROFILE: join(home, 'chromium'),
    },
  });
  await session.waitFor('return !!window.webkit?.messageHandlers?.mentaro');
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

type Message = { cmd: string; args?: Record<string, unknown> };

/** Sends the commands through the page's channel, `gapMs` apart; `answers` collects them. */
async function post(messages: Message[], gapMs = 300): Promise<void> {
  await session.execute(
    `const [messages, gap] = arguments;
     const channel = window.webkit.messageHandlers.mentaro;
     window.__answers = [...(window.__answers ?? []), ...messages.map((m, i) =>
       new Promise(r => setTimeout(r, i * gap)).then(() =>
         channel.postMessage({ cmd: m.cmd, args: m.args ?? {} }).then(
           value => (value && typeof value === 'object'
             ? { ok: true, value, keys: Object.keys(value) } : { ok: true, value }),
           e => ({ ok: false, error: e instanceof Error ? e.message : String(e) }))))];`,
    [messages, gapMs],
  );
}

/** The answers to every command posted so far, once all have come. */
function answers(): Promise<Outcome[]> {
  return session.executeAsync<Outcome[]>(
    `const done = arguments[0];
     const all = window.__answers ?? [];
     window.__answers = [];
     Promise.all(all).then(done);`,
  );
}

/** Sends the commands, `gapMs` apart; resolves when all have answered. */
async function send(messages: Message[], gapMs?: number): Promise<Outcome[]> {
  await post(messages, gapMs);
  return answers();
}

/** The notes written so far; one the stand-in browser is still writing is not yet one. */
function readVisits(): Record<string, unknown>[] {
  if (!existsSync(visits)) return [];
  return readFileSync(visits, 'utf8')
    .split('\n')
    .slice(0, -1)
    .map((l) => JSON.parse(l) as Record<string, unknown>);
}

/** The port of the loopback listener named in an opened sign-in URL. */
function redirectPort(opened: unknown): number {
  const port = /redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A(\d+)%2Fcallback/.exec(String(opened));
  expect(port).not.toBeNull();
  return Number(port![1]);
}

/** Whether something listens on the loopback port. */
function accepts(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** The stand-in browser runs as its own process: its notes may come after the answers. */
async function visitsReach(count: number) {
  const until = Date.now() + 10_000;
  while (readVisits().length < count && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('the browser gets the sign-in URL and its redirect ends the command', async () => {
  const state = 'e2e-state-1';
  const [answer] = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 180 },
    },
  ]);
  expect(answer.ok).toBe(true);
  const value = (answer as { value: Record<string, string> }).value;
  const port = /^http:\/\/127\.0\.0\.1:(\d+)\/callback$/.exec(value.redirectUri)?.[1];
  expect(port).toBeDefined();
  expect(value).toEqual({
    code: '4/0AVG-e2e code',
    state,
    redirectUri: `http://127.0.0.1:${port}/callback`,
  });
  // Read in the page: the driver's own transfer does not keep the order of members.
  expect((answer as { keys?: string[] }).keys).toEqual(['code', 'state', 'redirectUri']);

  // Opened, the favicon and the page: the browser notes the page once it has read it all,
  // which may be after the command has answered.
  await visitsReach(3);
  const [opened, favicon, page] = readVisits();
  expect(opened).toEqual({
    opened: `${AUTH_URL}${state}&redirect_uri=http%3A%2F%2F127.0.0.1%3A${port}%2Fcallback`,
  });
  expect(favicon).toEqual({ favicon: 404 });
  expect(page).toEqual({
    status: 200,
    type: 'text/html; charset=utf-8',
    length: String(Buffer.byteLength(SIGNED_IN_PAGE)),
    body: SIGNED_IN_PAGE,
  });
  writeFileSync('/tmp/native-google-loopback-page.html', page.body as string);
});

test('a second sign-in replaces the waiting one, and cancel ends the second', async () => {
  rmSync(visits, { force: true });
  const state = 'stay-2';
  const signIn = {
    cmd: 'google_oauth_loopback',
    args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 0 },
  };
  await post([signIn, signIn]);
  // The teacher cancels once the second one's browser has opened.
  await visitsReach(2);
  await post([{ cmd: 'google_oauth_cancel' }]);
  // Neither ran out its time: one gave way, the other was cancelled.
  expect(await answers()).toEqual([
    { ok: false, error: 'một lần đăng nhập Google mới đã thay lần này' },
    { ok: false, error: 'người dùng đã huỷ đăng nhập Google' },
    { ok: true, value: null },
  ]);
  expect(readVisits()).toHaveLength(2);

  // The refused URL opens nothing and the listener it would have used never exists.
  expect(
    await send([
      {
        cmd: 'google_oauth_loopback',
        args: { authUrl: 'http://accounts.google.com/x?a=1', expectedState: 's', timeoutSecs: 30 },
      },
    ]),
  ).toEqual([{ ok: false, error: 'URL đăng nhập không hợp lệ' }]);
  expect(readVisits()).toHaveLength(2);
});

test('after a reload while a sign-in waits, a new sign-in starts at once and completes', async () => {
  rmSync(visits, { force: true });
  const stale = 'stay-reload';
  await session.execute(
    `window.webkit.messageHandlers.mentaro.postMessage({ cmd: 'google_oauth_loopback',
       args: { authUrl: arguments[0], expectedState: arguments[1], timeoutSecs: 180 } });
     window.__oldPage = true;`,
    [AUTH_URL + stale, stale],
  );
  await visitsReach(1);
  expect(readVisits()).toEqual([{ opened: expect.stringContaining(`state=${stale}&`) }]);
  const stalePort = redirectPort(readVisits()[0].opened);
  expect(await accepts(stalePort)).toBe(true);

  await session.execute('location.reload()');
  await session.waitFor('return !window.__oldPage && !!window.webkit?.messageHandlers?.mentaro');
  const state = 'e2e-after-reload';
  const [answer] = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 180 },
    },
  ]);
  expect(answer).toMatchObject({ ok: true, value: { code: '4/0AVG-e2e code', state } });
  // It did not wait out the waiting one's 180 s: that one has ended, its listener closed.
  expect(await accepts(stalePort)).toBe(false);
  // Opened, then the favicon and the page, noted once the browser has them.
  await visitsReach(4);
  expect(readVisits()[1]).toEqual({ opened: expect.stringContaining(`state=${state}&`) });
  expect(readVisits().at(-1)).toMatchObject({ status: 200 });
});

test('idle local connections ahead of the browser do not hold back its redirect', async () => {
  rmSync(visits, { force: true });
  const state = 'e2e-idle-6';
  const [answer] = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 180 },
    },
  ]);
  expect(answer).toMatchObject({ ok: true, value: { code: '4/0AVG-e2e code', state } });
  await visitsReach(2);
  const [, redirect] = readVisits();
  // Answered while all six were still connected and silent: none was waited out first.
  expect(redirect).toEqual({ status: 200, idleOpen: 6 });
});

test('a real browser shows the signed-in page', async () => {
  rmSync(visits, { force: true });
  const state = 'chromium-3';
  const [answer] = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 60 },
    },
  ]);
  expect(answer).toMatchObject({ ok: true, value: { code: '4/0AVG-e2e code', state } });
  const until = Date.now() + 30_000;
  while (readVisits().length < 2 && Date.now() < until)
    await new Promise((r) => setTimeout(r, 100));
  const dom = String(readVisits()[1]?.dom);
  expect(dom).toContain('<title>Tavira AI</title>');
  expect(dom).toContain(
    'Đã đăng nhập Google. Thầy cô có thể đóng thẻ này và quay lại Tavira AI.</p>',
  );
});

// Last: a browser it may have opened notes its visit whenever it gets to it.
test('a cancel sent right after a sign-in ends it, however late the sign-in gets going', async () => {
  const state = 'stay-cancelled';
  const signIn = {
    cmd: 'google_oauth_loopback',
    args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 180 },
  };
  expect(await send([signIn, { cmd: 'google_oauth_cancel' }], 0)).toEqual([
    { ok: false, error: 'người dùng đã huỷ đăng nhập Google' },
    { ok: true, value: null },
  ]);
});

// Browsers open a connection to the listener ahead of the redirect. When its request comes
// just after the teacher's "Huỷ" has been answered, the teacher must stay signed out.
describe('a Google sign-in cancelled in the window', () => {
  let fake: FakeService;
  let program: Session;
  let opened: string;

  beforeAll(async () => {
    fake = await createFakeService({
      google: { clientId: 'e2e.apps.googleusercontent.com', fullName: 'Trần Google' },
    });
    opened = join(home, 'opened.jsonl');
    program = await startProgram({
      binary: TEST_PROGRAM,
      env: {
        // A data folder of its own: the program of the other flows keeps running.
        XDG_DATA_HOME: dataHomeWithBrowser('page-data'),
        XDG_CONFIG_HOME: join(home, 'config'),
        E2E_VISITS: opened,
        E2E_BROWSER: 'stay',
        MENTARO_TEST_CONNECT_SRC: fake.url,
      },
    });
    await program.waitFor('return document.readyState === "complete"');
    await program.navigate(
      `mentaro://localhost/index.html?e2e-service=${encodeURIComponent(fake.url)}`,
    );
  });

  afterAll(async () => {
    await program?.close();
    await fake?.close();
  });

  const GOOGLE_BUTTON = `[...document.querySelectorAll('button')]
    .find((b) => b.textContent === 'Đăng nhập với Google' && !b.disabled)`;

  /** The sign-in URLs the stand-in browser was given so far. */
  const openedUrls = () =>
    existsSync(opened)
      ? readFileSync(opened, 'utf8')
          .split('\n')
          .slice(0, -1)
          .map((l) => new URL((JSON.parse(l) as { opened: string }).opened))
      : [];

  /** A connection to the listener that has sent nothing yet, and all it gets back. */
  async function connectionAhead(port: number) {
    const socket = connect(port, '127.0.0.1');
    const received: Buffer[] = [];
    socket.on('data', (d: Buffer) => received.push(d));
    const ended = new Promise<string>((resolve) => {
      socket.once('close', () => resolve(Buffer.concat(received).toString()));
      socket.once('error', () => {});
    });
    await new Promise((resolve) => socket.once('connect', resolve));
    return { socket, ended };
  }

  test('a request on a connection opened before "Huỷ" does not sign the teacher in', async () => {
    for (const [round, delay] of [0, 0, 10, 20, 40, 60].entries()) {
      await program.waitFor(`return !!(${GOOGLE_BUTTON})`, 20_000);
      await program.execute(`(${GOOGLE_BUTTON}).click()`);
      const until = Date.now() + 20_000;
      while (openedUrls().length <= round && Date.now() < until) {
        await new Promise((r) => setTimeout(r, 50));
      }
      const url = openedUrls()[round];
      const redirect = new URL(url.searchParams.get('redirect_uri')!);
      const ahead = await connectionAhead(Number(redirect.port));
      // Answered on a later connection: the listener holds the one opened ahead.
      expect((await fetch(new URL('/favicon.ico', redirect))).status).toBe(404);

      // "Huỷ", as the teacher presses it. The program handles commands in the order they come
      // and answers the cancel at once: once a command sent after it is answered, so is it.
      const cancelled = await program.executeAsync<boolean>(
        `const done = arguments[0];
         document.querySelector('.kx-auth-waiting button').click();
         window.webkit.messageHandlers.mentaro
           .postMessage(JSON.stringify({ cmd: 'updater_self_update_supported', args: {} }))
           .then(() => done(true), () => done(false));`,
      );
      expect(cancelled).toBe(true);
      await new Promise((r) => setTimeout(r, delay));
      const query =
        'state=' +
        encodeURIComponent(url.searchParams.get('state')!) +
        '&code=' +
        encodeURIComponent('pkce.' + url.searchParams.get('code_challenge'));
      ahead.socket.write(`GET /callback?${query} HTTP/1.1\r\nHost: ${redirect.host}\r\n\r\n`);

      // The sign-in has ended: the Google button is back, or the teacher was signed in.
      await program.waitFor(
        `return !!(${GOOGLE_BUTTON}) || !!document.querySelector('#profile-fullName, .kx-sidebar')`,
        20_000,
      );
      expect(
        await program.execute(`return !!document.querySelector('#profile-fullName, .kx-sidebar')`),
        `${delay} ms`,
      ).toBe(false);
      expect(fake.requestsTo('/v1/auth/google'), `${delay} ms`).toHaveLength(0);
      // Nor was the browser told it had signed in.
      expect(await ahead.ended, `${delay} ms`).not.toContain('Đã đăng nhập Google');
    }
    writeFileSync('/tmp/native-google-cancelled.png', await program.screenshot());
  });
});
