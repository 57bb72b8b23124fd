// The page's script dialogs in the real program window. The formula prompt and its kin are
// the program's own dialogs: a window of their own titled with the program's name, modal
// to the program's window, with the page's text and default value; they are answered here
// from the keyboard (xdotool). A WebDriver session still answers them through its own
// user-prompt commands.
import { afterEach, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { pause, xdotool } from './save-dialog';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

const FORMULA_PROMPT = 'Nhập công thức LaTeX (ví dụ: x^2 + 1):';
let session: Session | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
});

async function start(env: Record<string, string> = {}): Promise<Session> {
  session = await startProgram({ binary: TEST_PROGRAM, env });
  await session.waitFor('return document.readyState === "complete"');
  return session;
}

/** Opens a dialog from the page a moment later, so that the driver's call returns first. */
const ask = (s: Session, call: string) =>
  s.execute(
    `window.__answered = false;
     setTimeout(() => { window.__answer = ${call}; window.__answered = true; }, 50);`,
  );

const answer = async (s: Session) => {
  await s.waitFor('return window.__answered');
  return s.execute('return window.__answer');
};

/** The program's visible top-level windows. */
const windowsOf = (pid: number) =>
  spawnSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.'], {
    encoding: 'utf8',
  })
    .stdout.trim()
    .split('\n')
    .filter(Boolean);

/** Waits for a window of the program besides `main`; its id. */
async function dialogBeside(pid: number, main: string): Promise<string> {
  for (const until = Date.now() + 10_000; Date.now() < until; await pause(100)) {
    const other = windowsOf(pid).find((w) => w !== main);
    if (other) return other;
  }
  throw new Error('no dialog window appeared');
}

const xprop = (id: string, property: string) =>
  spawnSync('xprop', ['-id', id, property], { encoding: 'utf8' }).stdout.trim();

async function answerFromKeyboard(id: string, ...keys: string[][]): Promise<void> {
  xdotool('windowfocus', id);
  await pause(500);
  for (const k of keys) {
    if (k[0] === 'type') xdotool('type', '--delay', '20', k[1]);
    else xdotool('key', ...k);
    await pause(200);
  }
}

test("the formula prompt is the program's own dialog, modal to its window", async () => {
  const s = await start({ MENTARO_TEST_OWN_DIALOGS: '1' });
  const pid = s.programPid();
  const [main] = windowsOf(pid);
  expect(main).toBeDefined();

  await ask(s, `prompt(${JSON.stringify(FORMULA_PROMPT)}, 'x^2')`);
  const dialog = await dialogBeside(pid, main);
  expect(xdotool('getwindowname', dialog)).toBe('Tavira AI');
  expect(xprop(dialog, 'WM_TRANSIENT_FOR')).toMatch(
    new RegExp(`window id # 0x0*${Number(main).toString(16)}$`),
  );
  expect(xprop(dialog, '_NET_WM_STATE')).toContain('_NET_WM_STATE_MODAL');
  if (process.env.SCRIPT_DIALOG_SHOT) {
    await pause(800);
    spawnSync(process.env.SCRIPT_DIALOG_SHOT, ['/tmp/native-script-dialog.png']);
  }
  // The default value stands in the field, selected: Enter keeps it.
  await answerFromKeyboard(dialog, ['Return']);
  expect(await answer(s)).toBe('x^2');

  // Typed over, then OK; cancelled with Escape.
  await ask(s, `prompt(${JSON.stringify(FORMULA_PROMPT)}, '')`);
  const second = await dialogBeside(pid, main);
  await answerFromKeyboard(second, ['type', '\\frac{1}{3}'], ['Return']);
  expect(await answer(s)).toBe('\\frac{1}{3}');
  await ask(s, `prompt(${JSON.stringify(FORMULA_PROMPT)}, 'y')`);
  await answerFromKeyboard(await dialogBeside(pid, main), ['Escape']);
  expect(await answer(s)).toBeNull();

  // A confirmation and a notice.
  await ask(s, `confirm('Xóa công thức này?')`);
  await answerFromKeyboard(await dialogBeside(pid, main), ['Return']);
  expect(await answer(s)).toBe(true);
  await ask(s, `confirm('Xóa công thức này?')`);
  await answerFromKeyboard(await dialogBeside(pid, main), ['Escape']);
  expect(await answer(s)).toBe(false);
  await ask(s, `alert('Đã lưu.') ?? 'seen'`);
  await answerFromKeyboard(await dialogBeside(pid, main), ['Return']);
  expect(await answer(s)).toBe('seen');
  expect(windowsOf(pid)).toEqual([main]);
});

test("WebDriver reads and answers the page's prompt, confirmation and notice", async () => {
  const s = await start();
  await ask(s, `prompt(${JSON.stringify(FORMULA_PROMPT)}, 'x^2')`);
  await pause(500);
  expect(await s.alertText()).toBe(FORMULA_PROMPT);
  await s.sendAlertText('\\frac{1}{2}');
  await s.acceptAlert();
  expect(await answer(s)).toBe('\\frac{1}{2}');

  await ask(s, `confirm('Xóa công thức này?')`);
  await pause(500);
  await s.dismissAlert();
  expect(await answer(s)).toBe(false);

  await ask(s, `alert('Đã lưu.') ?? 'seen'`);
  await pause(500);
  expect(await s.alertText()).toBe('Đã lưu.');
  await s.acceptAlert();
  expect(await answer(s)).toBe('seen');
});
