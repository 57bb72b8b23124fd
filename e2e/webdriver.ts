// Drives the real program window through WebKit's WebDriver (Debian webkit2gtk-driver):
// WebKitWebDriver starts the built program with --automation under the current DISPLAY.
import { spawn, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './ports';

export const PROGRAM = fileURLToPath(new URL('../build/mentaro', import.meta.url));
/** The program as tests need it: its page offers `window.__MENTARO_TEST__`. */
export const TEST_PROGRAM = fileURLToPath(new URL('../build/mentaro-test', import.meta.url));
const DRIVER = '/usr/bin/WebKitWebDriver';

export class WebDriverError extends Error {}

export interface Session {
  /** Runs `script` (a function body) in the page and returns its value. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Like `execute`; the script ends by calling its last argument with the result. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  title(): Promise<string>;
  url(): Promise<string>;
  navigate(url: string): Promise<void>;
  /** The driver's Back and Forward commands, as the window's own history moves. */
  back(): Promise<void>;
  forward(): Promise<void>;
  screenshot(): Promise<Buffer>;
  /** Waits until `script` returns a truthy value. */
  waitFor<T = unknown>(script: string, timeoutMs?: number): Promise<T>;
  /** The driver process; the program runs below it. */
  readonly driver: ChildProcess;
  /** Clicks the first element matching a CSS selector with the driver's pointer. */
  click(selector: string): Promise<void>;
  /** Clicks with the driver's pointer at a point of the page's viewport (CSS pixels). */
  clickAt(x: number, y: number): Promise<void>;
  /** Runs later commands in the page's frame of that index, or in the top frame for null. */
  frame(index: number | null): Promise<void>;
  /** Presses a key with modifiers held (e.g. `['\uE009', 'q']` for Ctrl+Q). */
  pressKeys(keys: string[]): Promise<void>;
  /** The text of the page's open alert, confirm or prompt (WebDriver's user prompts). */
  alertText(): Promise<string>;
  /** Types into the open prompt. */
  sendAlertText(text: string): Promise<void>;
  /** Answers the open user prompt with OK, or cancels it. */
  acceptAlert(): Promise<void>;
  dismissAlert(): Promise<void>;
  /** The program's process id (found below the driver). */
  programPid(): number;
  /** Whether the driver still answers for this session. */
  alive(): Promise<boolean>;
  /**
   * The program's exit status once it has ended; needs `recordExit`. Null while it runs
   * past the timeout.
   */
  exitStatus(timeoutMs?: number): Promise<number | null>;
  /** Ends the session (and with it the program) and the driver. */
  close(): Promise<void>;
}

export interface StartOptions {
  env?: Record<string, string>;
  binary?: string;
  args?: string[];
  /**
   * Starts the program through a small wrapper that writes its exit status to a file: the
   * driver is the program's parent and keeps the status to itself.
   */
  recordExit?: boolean;
}

/** Whether a process exists and has not ended (a zombie has ended). */
export function running(pid: number): boolean {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

function parentOf(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').trim();
  const [, rest] = /^\d+ \(.*\) (.*)$/.exec(stat) ?? [];
  return Number(rest?.split(' ')[1] ?? 0);
}

function findBelow(ancestor: number, program: string): number | undefined {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      if (argv0 !== program) continue;
      for (let p = Number(entry); p > 1; p = parentOf(p)) {
        if (p === ancestor) return Number(entry);
      }
    } catch {
      // gone meanwhile
    }
  }
  return undefined;
}

/** Every process below `root`, its children's children included. */
function descendantsOf(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = parentOf(Number(entry));
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  for (let queue = [root]; queue.length;) {
    const next = children.get(queue.shift()!) ?? [];
    found.push(...next);
    queue.push(...next);
  }
  return found;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function startProgram(options: StartOptions = {}): Promise<Session> {
  const port = await freePort();
  const program = options.binary ?? PROGRAM;
  let binary = program;
  let statusFile: string | undefined;
  let wrapperDir: string | undefined;
  if (options.recordExit) {
    wrapperDir = mkdtempSync(join(tmpdir(), 'mentaro-exit-'));
    statusFile = join(wrapperDir, 'status');
    binary = join(wrapperDir, 'run.sh');
    const q = (text: string) => `'${text.replace(/'/g, `'\\''`)}'`;
    // The program dies with the wrapper, so a killed driver leaves nothing behind.
    writeFileSync(
      binary,
      `#!/bin/sh\nsetpriv --pdeathsig KILL -- ${q(program)} "$@"\n` +
        `printf '%s' "$?" > ${q(statusFile)}.part && mv ${q(statusFile)}.part ${q(statusFile)}\n`,
    );
    chmodSync(binary, 0o755);
  }
  const driver = spawn(DRIVER, [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...options.env },
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;

  async function call(method: string, path: string, body?: unknown): Promise<any> {
    const res = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: any };
    if (!res.ok) throw new WebDriverError(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  const end = Date.now() + 15_000;
  for (;;) {
    try {
      await call('GET', '/status');
      break;
    } catch (e) {
      if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${e}`, { cause: e });
      await sleep(100);
    }
  }

  const created = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': {
          binary,
          args: ['--automation', ...(options.args ?? [])],
        },
      },
    },
  });
  const id: string = created.sessionId;
  const s = `/session/${id}`;
  let closed = false;
  let pid: number | undefined;

  async function element(selector: string): Promise<string> {
    const found = await call('POST', `${s}/element`, { using: 'css selector', value: selector });
    return Object.values(found as Record<string, string>)[0];
  }

  const session: Session = {
    driver,
    click: async (selector) => {
      await call('POST', `${s}/element/${await element(selector)}/click`, {});
    },
    clickAt: async (x, y) => {
      await call('POST', `${s}/actions`, {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ],
      });
    },
    frame: async (index) => {
      await call('POST', `${s}/frame`, { id: index });
    },
    pressKeys: async (keys) => {
      const down = keys.map((value) => ({ type: 'keyDown', value }));
      const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
      await call('POST', `${s}/actions`, {
        actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
      });
    },
    alertText: () => call('GET', `${s}/alert/text`),
    sendAlertText: async (text) => {
      await call('POST', `${s}/alert/text`, { text });
    },
    acceptAlert: async () => {
      await call('POST', `${s}/alert/accept`, {});
    },
    dismissAlert: async () => {
      await call('POST', `${s}/alert/dismiss`, {});
    },
    programPid: () => {
      pid ??= findBelow(driver.pid!, program);
      if (pid === undefined) throw new Error('program process not found');
      return pid;
    },
    alive: async () => {
      try {
        await call('GET', `${s}/url`);
        return true;
      } catch {
        return false;
      }
    },
    exitStatus: async (timeoutMs = 15_000) => {
      if (!statusFile)
        throw new Error('start the program with recordExit to learn its exit status');
      const until = Date.now() + timeoutMs;
      while (!existsSync(statusFile)) {
        if (Date.now() > until) return null;
        await sleep(50);
      }
      return Number(readFileSync(statusFile, 'utf8'));
    },
    execute: (script, args = []) => call('POST', `${s}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => call('POST', `${s}/execute/async`, { script, args }),
    title: () => call('GET', `${s}/title`),
    url: () => call('GET', `${s}/url`),
    navigate: async (url) => {
      await call('POST', `${s}/url`, { url });
    },
    back: async () => {
      await call('POST', `${s}/back`, {});
    },
    forward: async () => {
      await call('POST', `${s}/forward`, {});
    },
    screenshot: async () => Buffer.from(await call('GET', `${s}/screenshot`), 'base64'),
    waitFor: async (script, timeoutMs = 15_000) => {
      const until = Date.now() + timeoutMs;
      for (;;) {
        let v: any;
        try {
          v = await call('POST', `${s}/execute/sync`, { script, args: [] });
        } catch {
          v = undefined; // page still loading
        }
        if (v) return v;
        if (Date.now() > until) throw new Error(`timed out waiting for: ${script}`);
        await sleep(100);
      }
    },
    close: async () => {
      if (closed) return;
      closed = true;
      try {
        await call('DELETE', s);
      } catch {
        // the program may already be gone
      }
      // The engine's own processes may go on writing caches into the test's home for a
      // moment after the program ends; the caller removes that home next, so wait for them.
      const below = driver.pid === undefined ? [] : descendantsOf(driver.pid);
      driver.kill('SIGTERM');
      // A program that outlived its session is ours to end.
      if (pid !== undefined && running(pid)) process.kill(pid, 'SIGKILL');
      for (const end = Date.now() + 10_000; below.some(running);) {
        if (Date.now() > end) {
          for (const p of below.filter(running)) {
            try {
              process.kill(p, 'SIGKILL');
            } catch {
              // ended meanwhile
            }
          }
          break;
        }
        await sleep(50);
      }
      if (wrapperDir) rmSync(wrapperDir, { recursive: true, force: true, maxRetries: 10 });
    },
  };
  return session;
}
