// The page core in the real program window: boot in the native runtime, the account's own
// part of settings.json on disk, and the one sentence of a failed boot.
import { afterEach, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BOOT_FAILURE_SENTENCE } from '../web/core/boot-failure';
import { DEMO_USER_ID, setUpProfileNative, signInNative } from './sign-in';
import { startProgram, type Session } from './webdriver';

const sessions: Session[] = [];
const homes: string[] = [];

afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  for (const h of homes.splice(0)) rmSync(h, { recursive: true, force: true, maxRetries: 10 });
});

function newHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'mentaro-core-'));
  homes.push(home);
  return home;
}

const settingsFile = (home: string) => join(home, 'vn.norvane.mentaro', 'settings.json');

async function start(home: string): Promise<Session> {
  const s = await startProgram({ env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home } });
  sessions.push(s);
  await s.waitFor('return document.readyState === "complete"');
  return s;
}

/**
 * The log lines of a boot, read from the console. WebKit's WebDriver has no log endpoint and
 * the first boot runs before any script of ours can, so the console is observed first and the
 * page's own entry module is then evaluated once more (a query makes it a new module
 * instance; the program serves the same file). That second boot is the shipped code in the
 * same window and runtime; it also renders into the page again, so it comes last in a session.
 */
async function bootAgainAndReadLog(s: Session): Promise<Logged[]> {
  await s.execute(`
    const lines = (window.__e2eLines = []);
    for (const level of ['log', 'info', 'warn', 'error']) {
      const original = console[level];
      console[level] = function (...args) {
        lines.push(level + ' ' + String(args[0]));
        return original.apply(this, args);
      };
    }
    const entry = document.querySelector('script[type="module"][src]').src;
    import(entry + '?boot-again').catch((e) => lines.push('import failed: ' + e));`);
  const lines = await s.waitFor<string[]>(
    `const l = window.__e2eLines;
     return l.some((t) => /generator-selected|app-boot-failed|import failed/.test(t)) && l;`,
  );
  return lines.map((entry) => {
    const channel = entry.slice(0, entry.indexOf(' '));
    const line = entry.slice(channel.length + 1);
    try {
      return { channel, line, ...(JSON.parse(line) as Record<string, unknown>) };
    } catch {
      return { channel, line, text: line };
    }
  });
}

type Logged = Record<string, unknown> & { channel: string; line: string };

test('collapsing the sidebar stores the choice under the account in settings.json, and the next start reads it back', async () => {
  const home = newHome();
  const first = await start(home);
  await signInNative(first);
  await setUpProfileNative(first);
  await first.waitFor(
    `return document.querySelector('.kx-sidebar')?.dataset.collapsed === 'false'`,
  );

  await first.click('button[aria-label="Thu gọn thanh bên"]');
  await first.waitFor(`return document.querySelector('.kx-sidebar')?.dataset.collapsed === 'true'`);

  const key = `acct:${DEMO_USER_ID}:ui.sidebarCollapsed`;
  const until = Date.now() + 10_000;
  let onDisk: Record<string, unknown> = {};
  while (Date.now() < until) {
    onDisk = JSON.parse(readFileSync(settingsFile(home), 'utf8'));
    if (key in onDisk) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(onDisk[key]).toBe(true);
  expect(onDisk).not.toHaveProperty('ui.sidebarCollapsed');
  expect(onDisk['storage.legacyOwner']).toBe(DEMO_USER_ID);

  // Still signed in at the next start, so the account's flag is read back.
  await first.close();
  const second = await start(home);
  await second.waitFor(
    `return document.querySelector('.kx-sidebar')?.dataset.collapsed === 'true'`,
  );
});

test('the history search clears with its own button in the engine: the query empties and every row is back', async () => {
  const s = await start(newHome());
  await signInNative(s);
  await setUpProfileNative(s);
  const rows = `document.querySelectorAll('.kx-history tbody tr').length`;
  const all = await s.waitFor<number>(`return ${rows}`);

  await s.click('#history-search');
  await s.pressKeys(['t', 'o', 'a', 'n']);
  const filtered = await s.waitFor<number>(
    `return document.getElementById('history-search').value === 'toan' && ${rows}`,
  );
  expect(filtered).toBeGreaterThan(0);
  expect(filtered).toBeLessThan(all);

  // The clear button sits at the end of the field's content box.
  const [x, y] = await s.execute<[number, number]>(
    `const field = document.getElementById('history-search');
     const box = field.getBoundingClientRect();
     const style = getComputedStyle(field);
     const end = box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
     return [end - 7, box.top + box.height / 2];`,
  );
  await s.clickAt(x, y);
  await s.waitFor(
    `return document.getElementById('history-search').value === '' && ${rows} === ${all}`,
  );
});

test('the page boots in the native runtime and logs app-boot first', async () => {
  const s = await start(newHome());
  // Nobody has signed in on this machine: the sign-in screen.
  await s.waitFor(`return !!document.querySelector('#login-email')`);

  const lines = await bootAgainAndReadLog(s);
  // The first page load may still be logging (its update check ends when the network
  // answers); this boot's lines are those under its own request id.
  const run = lines.find((l) => l.msg === 'app-boot')?.requestId;
  const boot = lines.filter((l) => typeof l.msg === 'string' && l.requestId === run);
  expect(JSON.parse(boot[0].line)).toEqual({
    ts: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+07:00$/),
    level: 'info',
    msg: 'app-boot',
    requestId: expect.any(String),
    runtime: 'native',
  });
  expect(boot[1]).toMatchObject({ channel: 'log', level: 'info', msg: 'generator-selected' });
  expect(boot[0].channel).toBe('log');
  expect(boot[1].requestId).toBe(boot[0].requestId);
});

test('a settings file that cannot be read shows the one boot-failure sentence and nothing else', async () => {
  const home = newHome();
  // A directory at the file's place: it opens but cannot be read, whoever runs the tests.
  mkdirSync(settingsFile(home), { recursive: true });
  const s = await start(home);

  await s.waitFor(`return !!document.querySelector('#root .boot-failure')`);
  const page = await s.execute<Record<string, unknown>>(`return {
    root: [...document.getElementById('root').children].map((e) => e.outerHTML.replace(/ style="[^"]*"/, '')),
    text: document.body.innerText.trim(),
    others: [...document.body.children].filter((e) => e.id !== 'root' && e.id !== 'announcer'
      && e.tagName !== 'SCRIPT').length,
    announcer: document.getElementById('announcer').textContent,
  }`);
  expect(page).toEqual({
    root: [`<p class="boot-failure">${BOOT_FAILURE_SENTENCE}</p>`],
    text: BOOT_FAILURE_SENTENCE,
    others: 0,
    announcer: '',
  });
  expect(existsSync(settingsFile(home))).toBe(true);

  // The failure is logged after app-boot, with the storage's reason.
  const lines = await bootAgainAndReadLog(s);
  expect(lines.map((l) => l.msg ?? l.text)).toEqual(['app-boot', 'app-boot-failed']);
  expect(lines[0]).toMatchObject({ channel: 'log', runtime: 'native' });
  // The one failure line goes to the error channel, bypasses the logger: no ts, no requestId.
  expect(lines[1].channel).toBe('error');
  expect(Object.keys(JSON.parse(lines[1].line))).toEqual(['level', 'msg', 'cause']);
  expect(lines[1]).toMatchObject({
    level: 'error',
    cause: expect.stringContaining('settings.json'),
  });
  expect(await s.execute(`return document.body.innerText.trim()`)).toBe(BOOT_FAILURE_SENTENCE);
});
