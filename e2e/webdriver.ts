// Drives the real program window through WebKit's WebDriver (Debian webkit2gtk-driver):
// WebKitWebDriver starts the built program with --automation under the current DISPLAY.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';

export const PROGRAM = fileURLToPath(new URL('../build/mentaro', import.meta.url));
const DRIVER = '/usr/bin/WebKitWebDriver';

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as { port: number };
      s.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {}

export interface Session {
  /** Runs `script` (a function body) in the page and returns its value. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Like `execute`; the script ends by calling its last argument with the result. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  title(): Promise<string>;
  url(): Promise<string>;
  navigate(url: string): Promise<void>;
  screenshot(): Promise<Buffer>;
  /** Waits until `script` returns a truthy value. */
  waitFor<T = unknown>(script: string, timeoutMs?: number): Promise<T>;
  /** The program's process id, to watch its exit. */
  readonly driver: ChildProcess;
  /** Ends the session (and with it the program) and the driver. */
  close(): Promise<void>;
}

export interface StartOptions {
  env?: Record<string, string>;
  binary?: string;
  args?: string[];
}

export async function startProgram(options: StartOptions = {}): Promise<Session> {
  const port = await freePort();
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
      if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${e}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  const created = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': {
          binary: options.binary ?? PROGRAM,
          args: ['--automation', ...(options.args ?? [])],
        },
      },
    },
  });
  const id: string = created.sessionId;
  const s = `/session/${id}`;
  let closed = false;

  const session: Session = {
    driver,
    execute: (script, args = []) => call('POST', `${s}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => call('POST', `${s}/execute/async`, { script, args }),
    title: () => call('GET', `${s}/title`),
    url: () => call('GET', `${s}/url`),
    navigate: async (url) => {
      await call('POST', `${s}/url`, { url });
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
        await new Promise((r) => setTimeout(r, 100));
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
      driver.kill('SIGTERM');
    },
  };
  return session;
}
