import type { TestProject } from 'vitest/node';
import { join } from 'node:path';
import { buildPage, servePage, type PageServer } from './page-server';
import { freePort } from './ports';

declare module 'vitest' {
  export interface ProvidedContext {
    previewUrl: string;
    /** The page built for the "http" service mode, under `http/` of the same server. */
    httpPageUrl: string;
  }
}

let server: PageServer | undefined;

export async function setup(project: TestProject): Promise<void> {
  const port = await freePort();
  server = await servePage(port, (outDir) => {
    buildPage(outDir);
    // The same page in the "http" mode, whose service is the server's own origin: each test
    // routes its /v1/ requests to a fake service of its own.
    buildPage(join(outDir, 'http'), ['--base', '/http/'], {
      VITE_GENERATOR: 'http',
      VITE_API_BASE_URL: `http://127.0.0.1:${port}`,
    });
  });
  project.provide('previewUrl', server.url);
  project.provide('httpPageUrl', `${server.url}http/`);
}

export async function teardown(): Promise<void> {
  server?.close();
}
