// The built page on a local server: each run builds into a folder of its own and serves it
// on a free port, so parallel runs (and the native build's dist/) never step on each other.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));

/** Builds the page into `out`; `extra` are more build arguments, `env` build settings. */
export function buildPage(out: string, extra: string[] = [], env: Record<string, string> = {}) {
  const built = spawnSync(
    'npx',
    ['vite', 'build', '--logLevel', 'error', '--outDir', out, ...extra],
    {
      cwd: root,
      stdio: 'inherit',
      // The test runner's NODE_ENV ("test") would give React's development build; the flows
      // run the page the program ships.
      env: {
        ...process.env,
        NODE_ENV: 'production',
        MENTARO_META_FILE: `${out}.meta.json`,
        ...env,
      },
    },
  );
  if (built.status !== 0) throw new Error('page build failed');
}

async function waitFor(url: string, ms: number): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`preview server did not start at ${url}`);
}

export interface PageServer {
  /** The folder the page was built into. */
  outDir: string;
  url: string;
  /** Stops the server and removes the build. */
  close(): void;
}

/**
 * Serves a build on `port`; `build` fills the folder first (by default one page build).
 */
export async function servePage(
  port: number,
  build: (outDir: string) => void = (outDir) => buildPage(outDir),
): Promise<PageServer> {
  const outDir = mkdtempSync(join(tmpdir(), 'mentaro-e2e-'));
  const remove = () => {
    rmSync(outDir, { recursive: true, force: true });
    rmSync(`${outDir}.meta.json`, { force: true });
  };
  try {
    build(outDir);
  } catch (e) {
    remove();
    throw e;
  }
  const preview = spawn(
    'npx',
    [
      'vite',
      'preview',
      '--host',
      '127.0.0.1',
      '--port',
      String(port),
      '--strictPort',
      '--outDir',
      outDir,
    ],
    { cwd: root, stdio: 'ignore', detached: true },
  );
  const close = () => {
    if (preview.pid) {
      try {
        process.kill(-preview.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    remove();
  };
  const url = `http://127.0.0.1:${port}/`;
  try {
    await waitFor(url, 30_000);
  } catch (e) {
    close();
    throw e;
  }
  return { outDir, url, close };
}
