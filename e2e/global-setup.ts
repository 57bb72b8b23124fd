import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { TestProject } from 'vitest/node';
import { freePort } from './ports';

declare module 'vitest' {
  export interface ProvidedContext {
    previewUrl: string;
    /** The page built for the "http" service mode, under `http/` of the same server. */
    httpPageUrl: string;
  }
}

const root = fileURLToPath(new URL('..', import.meta.url));

let preview: ChildProcess | undefined;
let outDir: string | undefined;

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

// Each run builds into its own folder and serves it on a free port, so runs in
// parallel (and the native build's dist/) never step on each other.
function buildPage(out: string, extra: string[], env: Record<string, string>): void {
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

export async function setup(project: TestProject): Promise<void> {
  outDir = mkdtempSync(join(tmpdir(), 'mentaro-e2e-'));
  const port = await freePort();
  buildPage(outDir, [], {});
  // The same page in the "http" mode, whose service is the server's own origin: each test
  // routes its /v1/ requests to a fake service of its own.
  buildPage(join(outDir, 'http'), ['--base', '/http/'], {
    VITE_GENERATOR: 'http',
    VITE_API_BASE_URL: `http://127.0.0.1:${port}`,
  });
  preview = spawn(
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
  const url = `http://127.0.0.1:${port}/`;
  await waitFor(url, 30_000);
  project.provide('previewUrl', url);
  project.provide('httpPageUrl', `${url}http/`);
}

export async function teardown(): Promise<void> {
  if (preview?.pid) {
    try {
      process.kill(-preview.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  if (outDir) {
    rmSync(outDir, { recursive: true, force: true });
    rmSync(`${outDir}.meta.json`, { force: true });
  }
}
