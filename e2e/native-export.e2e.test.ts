// Saving a Word document in the real program: the page's file export calls the native
// command, GTK's save dialog appears on the virtual display and is answered from the
// keyboard (xdotool), and the saved file goes to the default .docx application of a
// throw-away XDG configuration, which only notes the path it was given.
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  type DocxDesktop,
  docxDesktop,
  focusSaveDialog,
  pause,
  typeName,
  xdotool,
} from './save-dialog';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

type Outcome =
  | { ok: true; value: { kind: string; path?: string } }
  | { ok: false; code: string; path?: string; cause: string };

let home: string;
let session: Session | undefined;
let desktop: DocxDesktop;

const settingsFile = () => join(home, 'data', 'vn.norvane.mentaro', 'settings.json');

beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-export-'));
  desktop = docxDesktop(home);
});

afterEach(async () => {
  await session?.close();
  session = undefined;
});

afterAll(() => rmSync(home, { recursive: true, force: true, maxRetries: 10 }));

/** Starts the program; with `handler` false no application takes .docx files. */
async function start(handler = true): Promise<Session> {
  desktop.setHandler(handler);
  session = await startProgram({ binary: TEST_PROGRAM, env: desktop.env });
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
  await focusSaveDialog();
  await typeName(join(desktop.docs, 'Bai1'));
  const first = join(desktop.docs, 'Bai1.docx');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path: first } });
  expect(readFileSync(first, 'utf8')).toBe('PK first');
  expect(await desktop.openedSoon(first)).toContain(first);
  expect(lastDir()).toBe(desktop.docs);

  // A bare name lands in the remembered folder.
  await beginExport(s, 'KHBD_Toan12_Bai2.docx', 'PK second');
  await focusSaveDialog();
  await typeName('Bai2.docx');
  const second = join(desktop.docs, 'Bai2.docx');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path: second } });
  expect(readFileSync(second, 'utf8')).toBe('PK second');
  expect(await desktop.openedSoon(second)).toContain(second);
});

test('a cancelled dialog writes nothing and keeps the remembered folder', async () => {
  const s = await start();
  const before = readdirSync(desktop.docs);
  const remembered = lastDir();
  await beginExport(s, 'De_GiuaKyI_Toan12.docx', 'PK never');
  await focusSaveDialog();
  xdotool('key', 'Escape');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'cancelled' } });
  expect(readdirSync(desktop.docs)).toEqual(before);
  expect(lastDir()).toBe(remembered);
});

test('an existing .docx name is replaced only after the dialog asked', async () => {
  const s = await start();
  const path = join(desktop.docs, 'Old.docx');
  writeFileSync(path, 'old contents');
  await beginExport(s, 'De.docx', 'PK replaced');
  await focusSaveDialog();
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
  await focusSaveDialog();
  await typeName(join(desktop.docs, 'Old'));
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
  await focusSaveDialog();
  await typeName(join(desktop.docs, 'Unopened'));
  const path = join(desktop.docs, 'Unopened.docx');
  const result = await outcome(s);
  expect(result).toMatchObject({ ok: false, code: 'EXPORT_OPEN_FAILED', path });
  expect((result as { cause: string }).cause).not.toBe('');
  expect(readFileSync(path, 'utf8')).toBe('PK unopened');
  expect(lastDir()).toBe(desktop.docs);
  expect(desktop.opened()).not.toContain(path);
});

test('what a killed save left behind does not block the next save of that name', async () => {
  const s = await start();
  // An earlier version claimed the name with an empty file before writing beside it, some
  // hours ago: long enough that no save can still be writing them.
  const hoursAgo = new Date(Date.now() - 3 * 3600_000);
  for (const [name, contents] of [
    ['Killed.docx', ''],
    ['.Killed.docx.0123456789abcdef.tmp', 'PK half'],
    ['.Killed.docx.fedcba9876543210.tmp', 'PK'],
  ]) {
    writeFileSync(join(desktop.docs, name), contents);
    utimesSync(join(desktop.docs, name), hoursAgo, hoursAgo);
  }
  await beginExport(s, 'De.docx', 'PK whole');
  await focusSaveDialog();
  await typeName(join(desktop.docs, 'Killed'));
  const path = join(desktop.docs, 'Killed.docx');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'opened', path } });
  expect(readFileSync(path, 'utf8')).toBe('PK whole');
  expect(readdirSync(desktop.docs).filter((n) => n.includes('Killed'))).toEqual(['Killed.docx']);
});

test('one cap for a document: the longest at the cap reaches the dialog, one byte more is refused before it', async () => {
  const s = await start();
  const cap = 15 * 1024 * 1024;
  const exportOf = (size: number) =>
    s.execute(
      `window.__exportOutcome = null;
       window.__MENTARO_TEST__.saveAndOpen(new Array(arguments[0]).fill(255), 'De.docx')
         .then((r) => { window.__exportOutcome = r; });`,
      [size],
    );
  await exportOf(cap + 1);
  expect(await outcome(s)).toMatchObject({
    ok: false,
    code: 'EXPORT_FAILED',
    cause: 'tài liệu lớn hơn 15 MiB',
  });
  expect(visibleWindows().filter((w) => xdotool('getwindowname', w) === 'Lưu file Word')).toEqual(
    [],
  );

  // Every byte written as "255,": the message still fits the channel. Writing, sending and
  // reading some 60 MB of JSON takes a while.
  await exportOf(cap);
  const until = Date.now() + 120_000;
  while (!visibleWindows().some((w) => xdotool('getwindowname', w) === 'Lưu file Word')) {
    expect(await s.execute('return window.__exportOutcome')).toBeNull();
    expect(Date.now()).toBeLessThan(until);
    await pause(500);
  }
  await focusSaveDialog();
  xdotool('key', 'Escape');
  expect(await outcome(s)).toEqual({ ok: true, value: { kind: 'cancelled' } });
}, 240_000);
