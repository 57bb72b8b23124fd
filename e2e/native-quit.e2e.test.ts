// The quit guard in the real program window: the window manager's close button and Ctrl+Q go
// through the page's guard, which flushes the settings file before the window goes.
//
// No page of the shipped build can flag unsaved work yet, so the discard question runs in the
// test binary, whose page lets the test flag it the way an authoring page would.
import { afterEach, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setUpProfileNative, signInNative } from './sign-in';
import { running, startProgram, TEST_PROGRAM, type Session } from './webdriver';

const CLOSER = fileURLToPath(new URL('../build/tests/x_close_window', import.meta.url));
const SHUTDOWN_FAILED_TEXT = 'Chưa lưu xong dữ liệu nên chưa thể thoát. Thử đóng lại sau ít giây.';

let session: Session | undefined;
let home: string | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10 });
  home = undefined;
});

const settingsFile = () => join(home!, 'vn.norvane.mentaro', 'settings.json');

async function start(binary?: string): Promise<Session> {
  home = mkdtempSync(join(tmpdir(), 'mentaro-quit-'));
  session = await startProgram({
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home },
    recordExit: true,
    binary,
  });
  await signInNative(session);
  await setUpProfileNative(session);
  // The shell frame is drawn once the account's storage is open, so the guard is listening.
  await session.waitFor(`return !!document.querySelector('.kx-sidebar')`);
  return session;
}

function pressCloseButton(pid: number): void {
  expect(spawnSync(CLOSER, [String(pid)]).status).toBe(0);
}

async function gone(pid: number): Promise<boolean> {
  const until = Date.now() + 15_000;
  while (running(pid) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  return !running(pid);
}

/**
 * From the guard's `shutdown-requested` line on, each guard line is put into the store in
 * memory only (no save). Whatever of it reaches the disk was saved by the guard's own flush,
 * the only save after the request: the shell itself saves nothing on exit.
 */
async function noteGuardLinesUnsaved(s: Session): Promise<void> {
  await s.executeAsync(`
    const done = arguments[arguments.length - 1];
    const channel = window.webkit.messageHandlers.mentaro;
    channel.postMessage({ cmd: 'plugin:store|load', args: { path: 'settings.json' } }).then((rid) => {
      const seen = [];
      const log = console.log;
      console.log = function (...args) {
        try {
          const line = JSON.parse(String(args[0]));
          if (line.msg === 'shutdown-requested' || seen.length > 0) {
            seen.push({ msg: line.msg, reason: line.reason, step: line.step });
            channel.postMessage({ cmd: 'plugin:store|set', args: { rid, key: 'e2e.guard', value: seen } });
          }
        } catch {}
        return log.apply(this, args);
      };
      done(rid);
    });`);
}

test('with nothing unsaved, the close button flushes the settings and the program ends with status 0', async () => {
  const s = await start();
  const pid = s.programPid();
  await noteGuardLinesUnsaved(s);

  pressCloseButton(pid);

  expect(await gone(pid)).toBe(true);
  expect(await s.exitStatus()).toBe(0);
  expect(await s.alive()).toBe(false);
  // Only the request was noted before the flush saved the file: the flush came after it.
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))['e2e.guard']).toEqual([
    { msg: 'shutdown-requested', reason: 'window-close' },
  ]);
});

test('Ctrl+Q pressed in the window quits the same way', async () => {
  const s = await start();
  const pid = s.programPid();
  await noteGuardLinesUnsaved(s);

  // The program may end before the driver has released the keys; that answer is an error.
  await s.pressKeys(['\uE009', 'q']).catch(() => undefined);

  expect(await gone(pid)).toBe(true);
  expect(await s.exitStatus()).toBe(0);
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))['e2e.guard']).toEqual([
    { msg: 'shutdown-requested', reason: 'shortcut-ctrl-q' },
  ]);
});

test('a flush that fails keeps the window and the page and says why; a later close succeeds', async () => {
  const s = await start();
  const pid = s.programPid();
  const file = settingsFile();
  expect(statSync(file).isFile()).toBe(true);
  // A directory where the settings file goes: the store cannot replace it, so saving fails.
  rmSync(file);
  mkdirSync(file);

  pressCloseButton(pid);

  const alert = await s.waitFor<string>(
    `return document.querySelector('.kx-quit-failure[role="alert"]')?.textContent`,
  );
  expect(alert).toContain(SHUTDOWN_FAILED_TEXT);
  expect(running(pid)).toBe(true);
  expect(await s.alive()).toBe(true);
  expect(await s.execute(`return !!document.querySelector('.kx-sidebar')`)).toBe(true);
  const dialogs = `return document.querySelectorAll('[role="dialog"], [role="alertdialog"]').length`;
  expect(await s.execute(dialogs)).toBe(0);

  rmSync(file, { recursive: true });
  pressCloseButton(pid);

  expect(await gone(pid)).toBe(true);
  expect(await s.exitStatus()).toBe(0);
  // What the page had stored while the file was missing was written by the second flush.
  expect(existsSync(file)).toBe(true);
  const saved = JSON.parse(readFileSync(file, 'utf8'));
  expect(saved['storage.legacyDone']).toBe(true);
});

test('with unsaved work, the close button asks first: "Ở lại" keeps everything, "Thoát không lưu" ends with status 0', async () => {
  const s = await start(TEST_PROGRAM);
  const pid = s.programPid();
  await s.execute(`window.__MENTARO_TEST__.setDirty('lesson-plan', true)`);
  // Moving within the page keeps the guard listening.
  await s.execute(`location.hash = '#/kho-hoc-lieu'`);
  await s.waitFor(`return document.body.textContent.includes('Kho học liệu')`);
  const question = `return [...document.querySelectorAll('[role="alertdialog"]')]
    .map((d) => d.textContent).find((t) => t.includes('Thoát khi chưa lưu?'))`;

  pressCloseButton(pid);
  expect(await s.waitFor<string>(question)).toContain('Thoát không lưu');

  await s.click('[role="alertdialog"] button:first-of-type');
  await s.waitFor(`return !document.querySelector('[role="alertdialog"]')`);
  expect(running(pid)).toBe(true);
  expect(await s.execute(`return !!document.querySelector('.kx-sidebar')`)).toBe(true);

  // Asked again, the discard ends the program; the unsaved flag survived "Ở lại".
  pressCloseButton(pid);
  await s.waitFor<string>(question);
  const buttons = await s.execute<string[]>(
    `return [...document.querySelectorAll('[role="alertdialog"] button')].map((b) => b.textContent)`,
  );
  expect(buttons).toEqual(['Ở lại', 'Thoát không lưu']);
  await s.click('[role="alertdialog"] button:last-of-type');

  expect(await gone(pid)).toBe(true);
  expect(await s.exitStatus()).toBe(0);
});
