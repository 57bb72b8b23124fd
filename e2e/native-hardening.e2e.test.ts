// The real program under hostile or heavy use from its page: many calls, a storm of
// destroys, very deep values, writes queued at exit or restart, a subframe that calls in,
// and settings files it cannot take. (A page process that dies ends the driver's session,
// so that case is a window test.)
import { afterEach, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { running, startProgram, TEST_PROGRAM, type Session, type StartOptions } from './webdriver';
import { signInNative } from './sign-in';
import { ACCOUNT, makeDrafts, signedInSettings } from '../bench/history-size-workload';

type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

const sessions: Session[] = [];
const homes: string[] = [];

afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  for (const h of homes.splice(0)) rmSync(h, { recursive: true, force: true, maxRetries: 10 });
});

function newHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'mentaro-hardening-'));
  homes.push(home);
  return home;
}

const storeDir = (home: string) => join(home, 'vn.norvane.mentaro');
const settingsFile = (home: string) => join(storeDir(home), 'settings.json');

async function start(home: string, options: StartOptions = {}): Promise<Session> {
  const s = await startProgram({
    ...options,
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, ...options.env },
  });
  sessions.push(s);
  await s.waitFor('return document.readyState === "complete" && !!window.webkit');
  return s;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until<T>(probe: () => T | undefined, timeoutMs = 15_000): Promise<T | undefined> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = probe();
    if (v) return v;
    if (Date.now() > end) return undefined;
    await sleep(50);
  }
}

function readSettings(home: string): Record<string, unknown> | undefined {
  try {
    return JSON.parse(readFileSync(settingsFile(home), 'utf8')) as Record<string, unknown>;
  } catch {
    return undefined;
  }
}

/** Loads the settings store through the raw channel; its resource id. */
function loadStore(s: Session): Promise<number> {
  return s.executeAsync<number>(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.mentaro
      .postMessage({ cmd: 'plugin:store|load', args: { path: 'settings.json' } })
      .then(done, (e) => done(String(e)));`);
}

test('a storm of destroys in one turn ends the program with status 0', async () => {
  const s = await start(newHome(), {
    recordExit: true,
    env: { MALLOC_PERTURB_: '165', G_SLICE: 'always-malloc' },
  });
  await s.waitFor(`return !!document.querySelector('#login-email')`);
  await s
    .execute(
      // A slow message first, so the destroys queue up and reach the window in one turn.
      `const channel = window.webkit.messageHandlers.mentaro;
       channel.postMessage({ cmd: 'no_such_command', args: { pad: 'x'.repeat(16 << 20) } });
       for (let i = 0; i < 40; i++) channel.postMessage({ cmd: 'plugin:window|destroy', args: {} });`,
    )
    .catch(() => undefined);
  expect(await s.exitStatus()).toBe(0);
});

test('100,000 mixed calls are all answered and the program keeps running', async () => {
  const s = await start(newHome());
  const rid = await loadStore(s);
  expect(rid).toEqual(expect.any(Number));
  const pid = s.programPid();
  // Runs in the page on its own; the driver only looks at the progress now and then.
  await s.execute(
    `const [rid] = arguments;
     const done = (counts) => (window.__e2eCounts = counts);
     const channel = window.webkit.messageHandlers.mentaro;
     const kinds = [
       () => ({ cmd: 'plugin:store|set', args: { rid, key: 'k' + (Math.random() * 50 | 0),
                value: { n: Math.random(), list: [1, 'два', null, { deep: [true] }] } } }),
       () => ({ cmd: 'plugin:store|get', args: { rid, key: 'k' + (Math.random() * 50 | 0) } }),
       () => ({ cmd: 'plugin:store|has', args: { rid, key: 'k1' } }),
       () => ({ cmd: 'plugin:store|keys', args: { rid } }),
       () => ({ cmd: 'plugin:store|entries', args: { rid } }),
       () => ({ cmd: 'plugin:store|length', args: { rid } }),
       () => ({ cmd: 'plugin:event|listen', args: { event: 'e2e-' + (Math.random() * 5 | 0) } }),
       () => ({ cmd: 'plugin:event|unlisten', args: { event: 'e2e-1', eventId: 1 } }),
       () => ({ cmd: 'updater_self_update_supported', args: {} }),
       () => ({ cmd: 'no_such_command', args: {} }),
       () => ({ cmd: 'plugin:store|get', args: { rid } }),
       () => ({ cmd: 'plugin:window|close', args: {} }),
     ];
     let answered = 0, ok = 0, failed = 0, i = 0;
     window.__e2eProgress = () => answered;
     const total = 100000, batch = 500;
     const next = () => {
       if (i >= total) return done({ answered, ok, failed });
       const sent = [];
       for (let b = 0; b < batch && i < total; b++, i++) {
         const m = kinds[i % kinds.length]();
         // Both forms the channel takes: JSON text (the bridge's) and a plain object.
         sent.push(channel.postMessage(i % 2 ? JSON.stringify(m) : m)
           .then(() => ok++, () => failed++).then(() => answered++));
       }
       Promise.all(sent).then(next);
     };
     next();`,
    [rid],
  );
  let last = -1;
  let counts: { answered: number; ok: number; failed: number } | undefined;
  while (!counts && running(pid)) {
    await sleep(1000);
    try {
      const now = await s.execute<number>(`return window.__e2eProgress()`);
      counts = await s.execute(`return window.__e2eCounts`);
      if (!counts) expect(now).toBeGreaterThan(last); // still moving
      last = now;
    } catch (e) {
      if (running(pid)) throw e;
    }
  }
  expect(running(pid)).toBe(true);
  expect(counts).toBeDefined();
  if (!counts) return;
  expect(counts.answered).toBe(100_000);
  expect(counts.ok).toBeGreaterThan(60_000);
  expect(await s.alive()).toBe(true);
  expect(await s.execute(`return document.readyState`)).toBe('complete');
}, 600_000);

test('a value nested 100,000 deep is refused with a clear text, and the program keeps running', async () => {
  const s = await start(newHome(), { binary: TEST_PROGRAM });
  const rid = await loadStore(s);
  const answers = await s.executeAsync<Outcome[]>(
    `const [rid, done] = arguments;
     const depth = 100000;
     const text = '{"cmd":"plugin:store|set","args":{"rid":' + rid + ',"key":"deep","value":' +
       '['.repeat(depth) + ']'.repeat(depth) + '}}';
     let value = [];
     for (let i = 1; i < depth; i++) value = [value];
     const settle = (p) => p.then((v) => ({ ok: true, value: v }),
       (e) => ({ ok: false, error: e instanceof Error ? e.message : String(e) }));
     Promise.all([
       settle(window.webkit.messageHandlers.mentaro.postMessage(text)),
       settle(window.__MENTARO_TEST__.invoke('plugin:store|set', { rid, key: 'deep', value })),
     ]).then(done);`,
    [rid],
  );
  expect(answers).toEqual([
    // Refused by the program, and by the page's bridge before anything is sent.
    { ok: false, error: 'invalid command message: nested deeper than 1000 levels' },
    { ok: false, error: 'invalid command message: nested deeper than 1000 levels' },
  ]);
  expect(await s.alive()).toBe(true);
  const has = await s.executeAsync<Outcome>(
    `const [rid, done] = arguments;
     window.webkit.messageHandlers.mentaro
       .postMessage(JSON.stringify({ cmd: 'plugin:store|has', args: { rid, key: 'deep' } }))
       .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`,
    [rid],
  );
  expect(has).toEqual({ ok: true, value: false });
});

/** Queues one large write, then many small ones, then `last`, without waiting for any. */
function queueWrites(s: Session, rid: number, then: string): Promise<void> {
  return s.execute(
    `const [rid] = arguments;
     const channel = window.webkit.messageHandlers.mentaro;
     const send = (cmd, args) => channel.postMessage({ cmd, args }).catch(() => {});
     send('plugin:store|set', { rid, key: 'bulk', value: 'x'.repeat(8 * 1024 * 1024) });
     for (let n = 1; n <= 20; n++) {
       send('plugin:store|set', { rid, key: 'n', value: n });
       send('plugin:store|save', { rid });
     }
     ${then}`,
    [rid],
  );
}

test('exit waits for the writes queued before it', async () => {
  const home = newHome();
  const s = await start(home, { recordExit: true });
  const rid = await loadStore(s);
  await queueWrites(s, rid, `send('plugin:window|destroy', {});`).catch(() => undefined);
  expect(await s.exitStatus(30_000)).toBe(0);
  expect(readSettings(home)?.n).toBe(20);
});

test('a restart waits for the writes queued before it', async () => {
  const home = newHome();
  const s = await start(home);
  const rid = await loadStore(s);
  await queueWrites(s, rid, `send('plugin:process|restart', {});`).catch(() => undefined);
  // The restarted program runs under the same process id, so nothing tells when it is back;
  // the file shows the earlier writes on their way first, and the last one once all are done.
  // A restart that dropped queued writes leaves an earlier one there for good.
  let n: unknown;
  await until(() => (n = readSettings(home)?.n) === 20, 30_000);
  expect(n).toBe(20);
});

test('a call from a subframe is refused, also from a same-origin one', async () => {
  const s = await start(newHome());
  await s.execute(`
    for (const [name, attrs] of [['plain', {}], ['sandboxed', { sandbox: 'allow-scripts' }]]) {
      const f = document.createElement('iframe');
      f.name = name;
      for (const [k, v] of Object.entries(attrs)) f.setAttribute(k, v);
      f.srcdoc = '<p>frame</p>';
      document.body.appendChild(f);
    }`);
  const results: Outcome[] = [];
  for (const index of [0, 1]) {
    // A frame is there for the driver once its document has loaded.
    for (let tries = 0; ; tries++) {
      try {
        await s.frame(index);
        break;
      } catch (e) {
        if (tries > 50) throw e;
        await sleep(100);
      }
    }
    results.push(
      await s.executeAsync<Outcome>(`
        const done = arguments[arguments.length - 1];
        let sent;
        try {
          sent = window.webkit.messageHandlers.mentaro.postMessage(
            { cmd: 'updater_self_update_supported', args: {} });
        } catch (e) {
          return done({ ok: false, error: 'no channel: ' + e });
        }
        sent.then((value) => done({ ok: true, value }),
                  (e) => done({ ok: false, error: e instanceof Error ? e.message : String(e) }));`),
    );
    await s.frame(null);
  }
  expect(results).toEqual([
    { ok: false, error: 'commands are accepted only from the main frame of the main window' },
    { ok: false, error: 'commands are accepted only from the main frame of the main window' },
  ]);
  // The main frame is still served.
  const main = await s.executeAsync<unknown>(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.mentaro
      .postMessage(JSON.stringify({ cmd: 'updater_self_update_supported', args: {} })).then(done);`);
  expect(main).toBe(true);
});

test('a settings file nested 100,000 deep is set aside and the program starts', async () => {
  const home = newHome();
  mkdirSync(storeDir(home), { recursive: true });
  const depth = 100_000;
  writeFileSync(settingsFile(home), `{"deep":${'['.repeat(depth)}${']'.repeat(depth)}}`);
  const s = await start(home);
  await s.waitFor(`return !!document.querySelector('#login-email')`, 30_000);
  const aside = readdirSync(storeDir(home)).filter((n) => n.startsWith('settings.json.corrupt-'));
  expect(aside).toHaveLength(1);
  // The teacher is told where it went before signing in again.
  await s.waitFor(
    `return document.querySelector('[role="dialog"]')?.textContent.includes(${JSON.stringify(join(storeDir(home), aside[0]))})`,
    30_000,
  );
  await s.execute(
    `[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Đã hiểu').click()`,
  );
  await signInNative(s);
  await s.waitFor(`return !!document.querySelector('.kx-sidebar')`);
  expect(await until(() => readSettings(home)?.['storage.legacyDone'])).toBe(true);
  expect(existsSync(settingsFile(home))).toBe(true);
});

test('a settings file another tool wrote, with a byte-order mark, numbers beyond a double and half an emoji, opens with every draft and keeps them', async () => {
  const home = newHome();
  mkdirSync(storeDir(home), { recursive: true });
  const drafts = await makeDrafts(4);
  const plan = drafts.lessonPlanDrafts[0] as {
    id: string;
    title: string;
    request: { lesson: { title: string } };
  };
  const first = plan.id;
  // What JSON.stringify writes for a string cut in the middle of an emoji: "\ud83d".
  plan.request.lesson.title += ' \ud83d';
  plan.title += ' \ud83d';
  (drafts.examDrafts[0] as { title: string }).title += ' \udc00';
  const text = signedInSettings(drafts)
    .replace('"storage.legacyDone":true', '"storage.legacyDone":true,"tool.ratio":1e309')
    .replace(`"id":"${first}"`, `"id":"${first}","score":-1e400`);
  expect(text).toContain('"score":-1e400');
  expect(text).toContain('\\ud83d"');
  writeFileSync(settingsFile(home), '\uFEFF' + text);
  const s = await start(home);
  const rows = await s.waitFor<string[]>(
    `const rows = [...document.querySelectorAll('.kx-history-table tbody tr a')]
       .map((a) => a.getAttribute('href')).filter((h) => /\\/0{8}-/.test(h));
     return rows.length >= 4 && rows;`,
    30_000,
  );
  expect(rows).toHaveLength(4);
  expect(rows.some((h) => h.endsWith(`/giao-an/${first}`))).toBe(true);
  expect(readdirSync(storeDir(home)).filter((n) => n.includes('corrupt'))).toEqual([]);
  // Left as it was written, not set aside.
  expect(readFileSync(settingsFile(home), 'utf8')).toContain('"tool.ratio":1e309');
  // The titles as JSON.parse reads them, half emoji and all.
  expect(
    await s.execute(
      `const titles = [...document.querySelectorAll('.kx-history-table tbody tr')]
         .map((r) => r.textContent);
       return titles.some((t) => t.includes('\\ud83d')) && titles.some((t) => t.includes('\\udc00'));`,
    ),
  ).toBe(true);

  // Opened and saved again, the plan keeps its title as written.
  await s.execute(`location.hash = '#/giao-an/' + arguments[0]`, [first]);
  await s.waitFor(
    `return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`,
    30_000,
  );
  await s.pressKeys(['\uE009', 's']);
  await s.waitFor(`return document.body.innerText.includes('Đã lưu nháp.')`);
  const saved = readFileSync(settingsFile(home), 'utf8');
  const stored = JSON.parse(saved)[`acct:${ACCOUNT}:lessonPlanDrafts`] as (typeof plan)[];
  expect(stored[0].id).toBe(first);
  expect(stored[0].request.lesson.title).toBe(plan.request.lesson.title);
  expect(stored[0].title).toBe(plan.title);
  expect(saved).not.toMatch(/\\ufffd|\uFFFD/);
  expect(saved).toContain('"tool.ratio":1e309');

  // Values given through the store, small and large, come back as they went.
  const rid = await loadStore(s);
  const back = await s.executeAsync<boolean[]>(
    `const done = arguments[arguments.length - 1];
     const channel = window.webkit.messageHandlers.mentaro;
     const values = [['x', '\\ud83d', { t: 'a\\udc00b\\ud83d\\ude00' }], ['\\ud83d'.repeat(100000)]];
     (async () => {
       const same = [];
       for (const [i, value] of values.entries()) {
         await channel.postMessage({ cmd: 'plugin:store|set', args: { rid: arguments[0], key: 'v' + i, value } });
         const [got] = await channel.postMessage({ cmd: 'plugin:store|get', args: { rid: arguments[0], key: 'v' + i } });
         same.push(JSON.stringify(got) === JSON.stringify(value));
       }
       return same;
     })().then(done, (e) => done(String(e)));`,
    [rid],
  );
  expect(back).toEqual([true, true]);
});

test.each([
  ['a named pipe', (file: string) => spawnSync('mkfifo', [file]).status === 0],
  ['a link to /dev/zero', (file: string) => (symlinkSync('/dev/zero', file), true)],
])(
  'a settings file that is %s is refused at once with the boot-failure sentence',
  async (_, make) => {
    const home = newHome();
    mkdirSync(storeDir(home), { recursive: true });
    expect(make(settingsFile(home))).toBe(true);
    const s = await start(home);
    await s.waitFor(`return !!document.querySelector('#root .boot-failure')`, 20_000);
    expect(running(s.programPid())).toBe(true);
  },
);

test("the engine keeps its files apart from the store's folder, which only the user can read", async () => {
  const home = newHome();
  const s = await start(home);
  await signInNative(s);
  await s.waitFor(`return !!document.querySelector('.kx-sidebar')`);
  // Something the engine stores for the page itself.
  await s.execute(`localStorage.setItem('e2e', '1')`);
  expect(await until(() => readSettings(home)?.['storage.legacyDone'])).toBe(true);
  const files = readdirSync(storeDir(home)).sort();
  expect(files).toEqual(['settings.json', 'settings.json.lock']);
  expect(statSync(storeDir(home)).mode & 0o777).toBe(0o700);
  expect(existsSync(join(home, 'vn.norvane.mentaro-webview'))).toBe(true);
  expect(statSync(join(home, 'vn.norvane.mentaro-webview')).mode & 0o777).toBe(0o700);
});
