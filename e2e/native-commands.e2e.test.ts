// The real program window: the page calls native commands through the real channel and
// gets their answers and refusal texts; the settings store writes settings.json on disk.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { fileURLToPath } from 'node:url';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { running, startProgram, type Session } from './webdriver';

type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

let session: Session;
let home: string;
let opened: string;

const settingsFile = () => join(home, 'data', 'vn.norvane.mentaro', 'settings.json');

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-commands-'));
  // A stand-in default browser that only notes the address it was asked to open.
  opened = join(home, 'opened.txt');
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  const script = join(home, 'note-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(apps, 'note-url.desktop'),
    `[Desktop Entry]\nType=Application\nName=Note URL\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=note-url.desktop\n',
  );
  session = await startProgram({
    env: { XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') },
  });
  await session.waitFor('return !!window.webkit?.messageHandlers?.mentaro');
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

/** Sends raw messages through the page's channel, as the bridge does. */
function send(messages: unknown[]): Promise<Outcome[]> {
  return session.executeAsync<Outcome[]>(
    `const [messages, done] = arguments;
     const channel = window.webkit.messageHandlers.mentaro;
     Promise.all(messages.map(m => {
       let sent;
       try { sent = channel.postMessage(m); } catch (e) { return { ok: false, error: String(e) }; }
       return sent.then(value => ({ ok: true, value }),
                        e => ({ ok: false, error: e instanceof Error ? e.message : String(e) }));
     })).then(done);`,
    [messages],
  );
}

const call = async (cmd: string, args: Record<string, unknown> = {}) =>
  (await send([{ cmd, args }]))[0];

test('own commands answer, and refuse bad names and arguments with their texts', async () => {
  const table: [string, Record<string, unknown>, Outcome][] = [
    ['updater_self_update_supported', {}, { ok: true, value: true }],
    ['google_oauth_cancel', {}, { ok: true, value: null }],
    ['Secret_get', { key: 'k' }, { ok: false, error: 'Command Secret_get not found' }],
    ['secret_get ', { key: 'k' }, { ok: false, error: 'Command secret_get  not found' }],
    ['secret_ge', { key: 'k' }, { ok: false, error: 'Command secret_ge not found' }],
    ['secret_get', {}, { ok: false, error: 'command secret_get missing required key key' }],
    // Refused before the credential store or a browser is reached.
    ['secret_get', { key: 'Refresh_Token' }, { ok: false, error: 'khoá không được phép' }],
    [
      'secret_set',
      { key: 'refresh_token ', value: 'v' },
      { ok: false, error: 'khoá không được phép' },
    ],
    ['secret_delete', { key: '' }, { ok: false, error: 'khoá không được phép' }],
    [
      'google_oauth_loopback',
      { authUrl: 'https://accounts.google.co/auth?x=1', expectedState: 's', timeoutSecs: 5 },
      { ok: false, error: 'URL đăng nhập không hợp lệ' },
    ],
    [
      'google_oauth_loopback',
      { authUrl: 'https://accounts.example/auth', expectedState: 's', timeoutSecs: '5' },
      {
        ok: false,
        error:
          'invalid args `timeoutSecs` for command `google_oauth_loopback`: invalid type: string "5", expected an unsigned integer',
      },
    ],
    [
      'save_and_open_docx',
      { suggestedName: 'De.docx', defaultDir: null, bytes: [80, 75, 256] },
      {
        ok: false,
        error:
          'invalid args `bytes` for command `save_and_open_docx`: invalid value: integer 256 at index 2, expected a byte from 0 to 255',
      },
    ],
    [
      'save_and_open_docx',
      { bytes: [80, 75] },
      { ok: false, error: 'command save_and_open_docx missing required key suggestedName' },
    ],
    [
      'save_and_open_docx',
      { suggestedName: 'De.docx', bytes: [80, 0.5] },
      {
        ok: false,
        error:
          'invalid args `bytes` for command `save_and_open_docx`: invalid type: floating point 0.5 at index 1, expected a byte from 0 to 255',
      },
    ],
    [
      'plugin:process|exit',
      { code: 0 },
      { ok: false, error: 'Command plugin:process|exit not allowed by ACL' },
    ],
    [
      'plugin:dialog|open',
      {},
      { ok: false, error: 'Command plugin:dialog|open not allowed by ACL' },
    ],
    [
      'plugin:opener|open_url',
      { url: 'https://example.com' },
      { ok: false, error: 'Command plugin:opener|open_url not allowed by ACL' },
    ],
    [
      'plugin:window|close',
      {},
      { ok: false, error: 'Command plugin:window|close not allowed by ACL' },
    ],
    ['plugin:log|log', {}, { ok: false, error: 'Command plugin:log|log not allowed by ACL' }],
    // The shell's own commands refuse bad arguments with its argument texts.
    [
      'plugin:event|unlisten',
      {},
      { ok: false, error: 'command unlisten missing required key event' },
    ],
    [
      'plugin:event|unlisten',
      { event: 'window-close-requested', eventId: 'x' },
      {
        ok: false,
        error:
          'invalid args `eventId` for command `unlisten`: invalid type: string "x", expected an unsigned integer',
      },
    ],
    [
      'plugin:event|listen',
      { event: 5 },
      {
        ok: false,
        error:
          'invalid args `event` for command `listen`: invalid type: integer 5, expected a string',
      },
    ],
    // A failure text echoes only the start of what was sent.
    ['n'.repeat(1_000_000), {}, { ok: false, error: `Command ${'n'.repeat(80)}… not found` }],
  ];
  const answers = await send(table.map(([cmd, args]) => ({ cmd, args })));
  answers.forEach((answer, i) => expect([table[i][0], answer]).toEqual([table[i][0], table[i][2]]));
});

test('the download page opens in the default browser', async () => {
  expect(await call('updater_open_download_page')).toEqual({ ok: true, value: null });
  const until = Date.now() + 10_000;
  while (!existsSync(opened) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  expect(readFileSync(opened, 'utf8')).toBe('https://api.norvane.vn/updates/');
});

test('a set through the store plug-in is in settings.json on disk', async () => {
  const loaded = await call('plugin:store|load', {
    path: 'settings.json',
    options: { autoSave: false, defaults: {} },
  });
  expect(loaded.ok).toBe(true);
  const rid = (loaded as { value: number }).value;
  expect(await call('plugin:store|load', { path: 'settings.json', options: {} })).toEqual(loaded);

  const draft = { id: 'd1', title: 'Đề kiểm tra Toán 12', items: [1, null, true] };
  expect(await call('plugin:store|set', { rid, key: 'e2e.draft', value: draft })).toEqual({
    ok: true,
    value: null,
  });
  expect(await call('plugin:store|save', { rid })).toEqual({ ok: true, value: null });
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))['e2e.draft']).toEqual(draft);
  expect(await call('plugin:store|get', { rid, key: 'e2e.draft' })).toEqual({
    ok: true,
    value: [draft, true],
  });
  // Only the settings file: not a path outside, nor the other files of the data folders.
  for (const path of ['../outside.json', 'hsts-storage.sqlite', 'settings.json.lock']) {
    expect(await call('plugin:store|load', { path })).toEqual({
      ok: false,
      error: `tên tệp kho không hợp lệ: ${path}`,
    });
  }
});

test('event listening answers with an id and unlistening with null', async () => {
  const listened = await call('plugin:event|listen', { event: 'window-close-requested' });
  expect(listened).toEqual({ ok: true, value: expect.any(Number) });
  const eventId = (listened as { value: number }).value;
  expect(await call('plugin:event|unlisten', { event: 'window-close-requested', eventId })).toEqual(
    {
      ok: true,
      value: null,
    },
  );
});

test('bad messages get a failure text and write nothing', async () => {
  const loaded = await call('plugin:store|load', { path: 'settings.json' });
  const rid = (loaded as { value: number }).value;
  const before = readFileSync(settingsFile(), 'utf8');
  const answers = await session.executeAsync<Outcome[]>(
    `const [rid, done] = arguments;
     const channel = window.webkit.messageHandlers.mentaro;
     const attempt = (m) => {
       let sent;
       try { sent = channel.postMessage(m); } catch (e) { return { ok: false, error: String(e) }; }
       return sent.then(value => ({ ok: true, value }),
                        e => ({ ok: false, error: e instanceof Error ? e.message : String(e) }));
     };
     Promise.all([
       attempt(5),
       attempt('secret_get'),
       attempt({ cmd: 5 }),
       attempt({ cmd: 'plugin:store|set', args: [1, 2] }),
       attempt({ cmd: 'plugin:store|set', args: { rid, key: 'big', value: 10n } }),
       attempt({ cmd: 'plugin:store|set', args: { rid, key: 'huge', value: 'x'.repeat(65 * 1024 * 1024) } }),
     ]).then(done);`,
    [rid],
  );
  expect(answers).toEqual([
    { ok: false, error: 'invalid command message: not an object' },
    { ok: false, error: 'invalid command message: not valid JSON' },
    { ok: false, error: 'invalid command message: no command name' },
    { ok: false, error: 'invalid command message: arguments are not an object' },
    { ok: false, error: expect.any(String) },
    { ok: false, error: 'invalid command message: larger than 64 MiB' },
  ]);
  // Neither value reached the store, and the file is as it was.
  expect(await call('plugin:store|save', { rid })).toEqual({ ok: true, value: null });
  expect(readFileSync(settingsFile(), 'utf8')).toBe(before);
  expect(await call('plugin:store|has', { rid, key: 'huge' })).toEqual({ ok: true, value: false });
  expect(await call('plugin:store|has', { rid, key: 'big' })).toEqual({ ok: true, value: false });
  // The program is still there and answering.
  expect(await call('updater_self_update_supported')).toEqual({ ok: true, value: true });
  writeFileSync('/tmp/native-commands.png', await session.screenshot());
});

test('a close request reaches the listening page, which then closes the window', async () => {
  // Notes the event in the settings file before the page's own handlers run; they run once
  // the note is on disk, or the page's own close could win the race against the note.
  await session.execute(`
    const channel = window.webkit.messageHandlers.mentaro;
    const original = window.__MENTARO_EVENT__;
    window.__MENTARO_EVENT__ = (event, payload) => {
      if (event !== 'window-close-requested') return original?.(event, payload);
      channel.postMessage({ cmd: 'plugin:store|load', args: { path: 'settings.json' } })
        .then(rid => channel.postMessage({ cmd: 'plugin:store|set', args: { rid, key: 'e2e.closeSeen', value: true } })
          .then(() => channel.postMessage({ cmd: 'plugin:store|save', args: { rid } })))
        .finally(() => original?.(event, payload));
    };`);
  const listened = await call('plugin:event|listen', { event: 'window-close-requested' });
  expect(listened.ok).toBe(true);
  const pid = session.programPid();
  const closer = fileURLToPath(new URL('../build/tests/x_close_window', import.meta.url));
  expect(spawnSync(closer, [String(pid)]).status).toBe(0);
  const until = Date.now() + 15_000;
  while (running(pid) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  expect(running(pid)).toBe(false);
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))['e2e.closeSeen']).toBe(true);
});
