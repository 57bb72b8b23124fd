// The right-click menu of the real program window, clicked for real through the X server:
// nothing in the page (the engine's Reload would pass the quit guard and lose unsaved work),
// only cut, copy, paste and select all in editable text.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, type Session } from './webdriver';

let session: Session;
let home: string;

beforeEach(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-menu-'));
  session = await startProgram({
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  await session.waitFor(`return !!document.querySelector('#login-email')`);
  // A text field of the page's own kind, and a spot of plain page.
  await session.execute(`
    const field = document.createElement('textarea');
    field.id = 'e2e-field';
    field.value = 'Đề kiểm tra Toán 12';
    field.style.cssText = 'position:fixed;left:400px;top:300px;width:300px;height:80px;z-index:9999';
    document.body.appendChild(field);
    window.__e2eMark = 'before';`);
});

afterEach(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** Presses the right button at a point of the page (CSS pixels, the view fills the window). */
async function rightClick(x: number, y: number): Promise<void> {
  const window = xdotool('search', '--sync', '--onlyvisible', '--pid', String(session.programPid()))
    .split('\n')
    .pop()!;
  xdotool('mousemove', '--window', window, String(Math.round(x)), String(Math.round(y)));
  await sleep(200);
  xdotool('click', '3');
  await sleep(700); // a menu, if any, is up
}

/** Keys as a teacher presses them, to whatever has the keyboard (an open menu grabs it). */
async function keys(...names: string[]): Promise<void> {
  for (const name of names) {
    xdotool('key', name);
    await sleep(150);
  }
  await sleep(700);
}

test('right-click on the page shows no menu: its last entry (Reload) cannot be reached', async () => {
  await rightClick(900, 600);
  await keys('Up', 'Return');
  expect(await session.execute(`return window.__e2eMark`)).toBe('before');
  expect(await session.execute(`return !!document.getElementById('e2e-field')`)).toBe(true);
});

test('right-click in text offers the editing entries, ending with select all', async () => {
  await session.execute(
    `const f = document.getElementById('e2e-field'); f.focus(); f.setSelectionRange(0, 0);`,
  );
  await rightClick(550, 340);
  await keys('Up', 'Return'); // the last entry
  expect(
    await session.execute(`const f = document.getElementById('e2e-field');
      return [f.selectionStart, f.selectionEnd, f.value.length]`),
  ).toEqual([0, 19, 19]);
  expect(await session.execute(`return window.__e2eMark`)).toBe('before');
});

test('right-click in text offers cut first', async () => {
  await session.execute(
    `const f = document.getElementById('e2e-field'); f.focus(); f.setSelectionRange(0, 3);`,
  );
  await rightClick(420, 310);
  // The selection may move with the click; select it again while the menu waits.
  await session.execute(`document.getElementById('e2e-field').setSelectionRange(0, 3);`);
  await keys('Down', 'Return'); // the first entry
  expect(await session.execute(`return document.getElementById('e2e-field').value`)).toBe(
    'kiểm tra Toán 12',
  );
});
