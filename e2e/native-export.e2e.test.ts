// Saving a Word document in the real program: the page's file export calls the native
// command, GTK's save dialog appears on the virtual display and is answered from the
// keyboard (xdotool), and the saved file goes to the default .docx application of a
// throw-away XDG configuration, which only notes the path it was given.
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const DIALOG_TITLE = 'Lưu file Word';

type Outcome =
  | { ok: true; value: { kind: string; path?: string } }
  | { ok: false; code: string; path?: string; cause: string };

let home: string;
let session: Session | undefined;

const docs = () => join(home, 'docs');
const openedLog = () => join(home, 'opened.txt');
const settingsFile = () => join(home, 'data', 'vn.norvane.mentaro', 'settings.json');

beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-export-'));
  mkdirSync(docs());
  // System data the toolkit needs (MIME types, settings schemas, icons), but no system
  // application: the only .docx handler is ours.
  const share = join(home, 'share');
  mkdirSync(share);
  for (const dir of ['mime', 'glib-2.0', 'icons', 'themes']) {
    symlinkSync(join('/usr/share', dir), join(share, dir));
  }
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, 'config'));
  const note = join(home, 'note-docx.sh');
  writeFileSync(note, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog()}'\n`);
  chmodSync(note, 0o755);
  writeFileSync(
    join(apps, 'note-docx.desktop'),
    `[Desktop Entry]\nType=Application\nName=Note docx\nExec=${note} %f\nMimeType=${DOCX_TYPE};\n`,
  );
});

afterEach(async () => {
  await session?.close();
  session = undefined;
});

afterAll(() => rmSync(home, { recursive: true, force: true, maxRetries: 10 }));

/** Starts the program; with `handler` false no application takes .docx files. */
async function start(handler = true): Promise<Session> {
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    handler ? `[Default Applications]\n${DOCX_TYPE}=note-docx.desktop\n` : '',
  );
  session = await startProgram({
    binary: TEST_PROGRAM,
    env: {
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_DIRS: join(home, 'share'),
      XDG_CONFIG_DIRS: join(home, 'config'),
      GSETTINGS_BACKEND: 'memory',
      GTK_USE_PORTAL: '0',
    },
  });
  await session.waitFor('return !!window.__MENTARO_TEST__?.saveAndOpen');
  return session;
}

/** Starts an export through the page's own file export; its outcome lands in the page. */
async function beginExport(s: Session, fileName: string, contents: string): Promise<void> {
  await s.execute(
    `window.__exportOutcome = null;
     window.__MENTARO_TEST__.saveAndOpen(arguments[0], arguments[1])
       .then((r) => { window.__exportOutcome = r; });`,
    [[...Buffer.from(contents)], fileName],
  );
}

const outcome = (s: Session) =>
  s.waitFor<Outcome>('return window.__exportOutcome', 30_000) as Promise<Outcome>;

function xdotool(...args: string[]): string {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 20_000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr || r.error}`);
  return r.stdout.trim();
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Waits for the save dialog and gives it the keyboard; its window id. */
async function saveDialog(): Promise<string> {
  const id = xdotool('search', '--sync', '--name', `^${DIALOG_TITLE}$`).split('\n')[0];
  xdotool('windowfocus', id);
  // The name field takes keys once the dialog has drawn itself.
  await pause(1000);

  return id;
}

/** Types a file name over the proposed one and presses Enter. */
async function typeName(name: string): Promise<void> {
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', '20', name);
  await pause(400);
  xdotool('key', 'Return');
}

const opened = () =>
  existsSync(openedLog()) ? readFileSync(openedLog(), 'utf8').trim().split('\n') : [];

async function openedSoon(path: string): Promise<string[]> {
  const until = Date.now() + 10_000;
  while (!opened().includes(path) && Date.now() < until) await pause(50);
  return opened();
}

/** The visible top-level windows of the display. */
function visibleWindows(): string[] {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', ''], { encoding: 'utf8' });
  return r.stdout.trim().split('\n').filter(Boolean);
}

async function newWindowAfter(before: string[]): Promise<string[]> {
  const until = Date.now() + 10_000;
  for (;;) {
    const added = visibleWindows().filter((w) => !before.includes(w));
    if (added.length > 0 || Date.now() > until) return added;
    await pause(100);
  }
}

const lastDir = (): unknown =>
  existsSync(settingsFile())
    ? JSON.parse(readFileSync(settingsFile(), 'utf8'))['export.lastDir']
    : undefined;

test('a new name is written and opened; the next dialog opens in the same folder', async () => {
  const s = await start();
  await beginExport(s, 'KHBD_Toan12_Bai1.docx', 'PK first');
  await saveDialog();
  await typeName(join(docs(), 'Bai1'));
  const first = join(docs(), 'Bai1.docx');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path: first } });
  expect(readFileSync(first, 'utf8')).toBe('PK first');
  expect(await openedSoon(first)).toContain(first);
  expect(lastDir()).toBe(docs());

  // A bare name lands in the remembered folder.
  await beginExport(s, 'KHBD_Toan12_Bai2.docx', 'PK second');
  await saveDialog();
  await typeName('Bai2.docx');
  const second = join(docs(), 'Bai2.docx');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path: second } });
  expect(readFileSync(second, 'utf8')).toBe('PK second');
  expect(await openedSoon(second)).toContain(second);
});

test('a cancelled dialog writes nothing and keeps the remembered folder', async () => {
  const s = await start();
  const before = readdirSync(docs());
  const remembered = lastDir();
  await beginExport(s, 'De_GiuaKyI_Toan12.docx', 'PK never');
  await saveDialog();
  xdotool('key', 'Escape');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'cancelled' } });
  expect(readdirSync(docs())).toEqual(before);
  expect(lastDir()).toBe(remembered);
});

test('an existing .docx name is replaced only after the dialog asked', async () => {
  const s = await start();
  const path = join(docs(), 'Old.docx');
  writeFileSync(path, 'old contents');
  await beginExport(s, 'De.docx', 'PK replaced');
  await saveDialog();
  const before = visibleWindows();
  await typeName(path);
  // The question is up and nothing is written yet.
  expect(await newWindowAfter(before)).not.toEqual([]);
  await pause(500);
  expect(await s.execute('return window.__exportOutcome')).toBeNull();
  expect(readFileSync(path, 'utf8')).toBe('old contents');
  xdotool('key', 'Return'); // "Replace" is the question's default button
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path } });
  expect(readFileSync(path, 'utf8')).toBe('PK replaced');

  // The same name typed without extension was never asked about: it is refused.
  await beginExport(s, 'De.docx', 'PK again');
  await saveDialog();
  await typeName(join(docs(), 'Old'));
  expect(await outcome(s)).toMatchObject({
    ok: false,
    code: 'EXPORT_FAILED',
    cause: 'file .docx cùng tên đã tồn tại',
  });
  expect(readFileSync(path, 'utf8')).toBe('PK replaced');
});

test('with no application for .docx the file stays and the page learns its path', async () => {
  const s = await start(false);
  await beginExport(s, 'MaTran_GiuaKyI_Toan12.docx', 'PK unopened');
  await saveDialog();
  await typeName(join(docs(), 'Unopened'));
  const path = join(docs(), 'Unopened.docx');
  const result = await outcome(s);
  expect(result).toMatchObject({ ok: false, code: 'EXPORT_OPEN_FAILED', path });
  expect((result as { cause: string }).cause).not.toBe('');
  expect(readFileSync(path, 'utf8')).toBe('PK unopened');
  expect(lastDir()).toBe(docs());
  expect(opened()).not.toContain(path);
});
