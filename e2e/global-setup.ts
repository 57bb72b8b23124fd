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
export async function setup(project: TestProject): Promise<void> {
  outDir = mkdtempSync(join(tmpdir(), 'mentaro-e2e-'));
  const built = spawnSync('npx', ['vite', 'build', '--logLevel', 'error', '--outDir', outDir], {
    cwd: root,
    stdio: 'inherit',
    env: { ...process.env, MENTARO_META_FILE: `${outDir}.meta.json` },
  });
  if (built.status !== 0) throw new Error('page build failed');
  const port = await freePort();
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
