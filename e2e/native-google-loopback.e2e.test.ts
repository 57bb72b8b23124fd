// The Google sign-in's browser leg in the real program: a throw-away desktop configuration
// makes a small program the default https handler. It notes the URL it is given and, like
// a browser coming back from Google, requests the redirect URI in it.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, type Session } from './webdriver';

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

// The stand-in browser. With "stay" in the state it only notes the URL, like a teacher who
// has not finished signing in; otherwise it asks for a favicon first, as browsers do.
const BROWSER = `
import { appendFileSync } from 'node:fs';
const url = process.argv[2];
const note = (entry) => appendFileSync(process.env.E2E_VISITS, JSON.stringify(entry) + '\\n');
note({ opened: url });
const state = new URL(url).searchParams.get('state');
const redirect = new URL(url).searchParams.get('redirect_uri');
const query = 'state=' + encodeURIComponent(state) + '&code=4%2F0AVG-e2e+code&scope=email';
if (state.includes('chromium')) {
  // A real browser: it must get the whole page, not a reset connection.
  const { execFileSync } = await import('node:child_process');
  const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run',
    '--user-data-dir=' + process.env.E2E_CHROMIUM_PROFILE];
  const dom = execFileSync('/usr/bin/chromium', [...flags, '--dump-dom', redirect + '?' + query],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  note({ dom });
} else if (state.includes('idle')) {
  // Local programs that connect and say nothing, ahead of the browser's redirect.
  const net = await import('node:net');
  const port = Number(new URL(redirect).port);
  const idle = Array.from({ length: 6 }, () => net.connect(port, '127.0.0.1'));
  await new Promise((r) => setTimeout(r, 300));
  const started = Date.now();
  const res = await fetch(redirect + '?' + query);
  note({ status: res.status, ms: Date.now() - started });
  for (const socket of idle) socket.destroy();
} else if (!state.includes('stay')) {
  const favicon = await fetch(new URL('/favicon.ico', redirect));
  note({ favicon: favicon.status });
  const res = await fetch(redirect + '?' + query);
  note({ status: res.status, type: res.headers.get('content-type'),
         length: res.headers.get('content-length'), body: await res.text() });
}
`;

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-google-'));
  visits = join(home, 'visits.jsonl');
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  const browser = join(home, 'browser.mjs');
  writeFileSync(browser, BROWSER);
  writeFileSync(
    join(apps, 'e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${process.execPath} ${browser} %u\n` +
      'MimeType=x-scheme-handler/https;x-scheme-handler/http;\n',
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n' +
      'x-scheme-handler/http=e2e-browser.desktop\n',
  );
  session = await startProgram({
    env: {
      XDG_DATA_HOME: join(home, 'data'),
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

/** Sends the commands at once through the page's channel; resolves when all have answered. */
function send(messages: { cmd: string; args?: Record<string, unknown> }[]): Promise<Outcome[]> {
  return session.executeAsync<Outcome[]>(
    `const [messages, done] = arguments;
     const channel = window.webkit.messageHandlers.mentaro;
     const answers = messages.map((m, i) => new Promise(r => setTimeout(r, i * 300)).then(() =>
       channel.postMessage({ cmd: m.cmd, args: m.args ?? {} }).then(
         value => (value && typeof value === 'object'
           ? { ok: true, value, keys: Object.keys(value) } : { ok: true, value }),
         e => ({ ok: false, error: e instanceof Error ? e.message : String(e) }))));
     Promise.all(answers).then(done);`,
    [messages],
  );
}

function readVisits(): Record<string, unknown>[] {
  if (!existsSync(visits)) return [];
  return readFileSync(visits, 'utf8')
    .trim()
    .split('\n')
    .map((l) => JSON.parse(l) as Record<string, unknown>);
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
  const started = Date.now();
  const answers = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 0 },
    },
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 0 },
    },
    { cmd: 'google_oauth_cancel' },
  ]);
  expect(answers).toEqual([
    { ok: false, error: 'một lần đăng nhập Google mới đã thay lần này' },
    { ok: false, error: 'người dùng đã huỷ đăng nhập Google' },
    { ok: true, value: null },
  ]);
  expect(Date.now() - started).toBeLessThan(10_000);
  await visitsReach(2);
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

  await session.execute('location.reload()');
  await session.waitFor('return !window.__oldPage && !!window.webkit?.messageHandlers?.mentaro');
  const state = 'e2e-after-reload';
  const started = Date.now();
  const [answer] = await send([
    {
      cmd: 'google_oauth_loopback',
      args: { authUrl: AUTH_URL + state, expectedState: state, timeoutSecs: 180 },
    },
  ]);
  expect(answer).toMatchObject({ ok: true, value: { code: '4/0AVG-e2e code', state } });
  expect(Date.now() - started).toBeLessThan(5_000);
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
  expect(redirect).toMatchObject({ status: 200 });
  expect(redirect.ms).toBeLessThan(1000);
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
