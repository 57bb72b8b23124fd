// Runs one page-side benchmark in the page's engines: the entry is bundled by Vite as the
// page is (production build), then run in Debian's headless Chromium and in WebKitGTK (the
// program's own engine, in its MiniBrowser, driven by WebKit's WebDriver; needs a display).
// Prints the figures; asserts nothing about timing.
import { test } from 'vitest';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { launchChromium } from '../e2e/browser';
import { startProgram } from '../e2e/webdriver';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export interface BrowserBench<F> {
  /** What is measured, as the tests' names begin. */
  title: string;
  /** The module to bundle; it exports `run`. */
  entry: URL;
  /** The bundle's global name. */
  name: string;
  /** The entry's function that takes a number of rounds and resolves to the figures. */
  run: string;
  rounds: number;
  describe(engine: string, figures: F, rounds: number): string;
}

async function bundle(entry: URL, name: string): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: 'warn',
    define: {
      __MENTARO_RELEASE__: 'true',
      __MENTARO_TEST_HOOKS__: 'false',
      'process.env.NODE_ENV': '"production"',
    },
    build: {
      write: false,
      target: 'es2022',
      minify: true,
      lib: { entry: fileURLToPath(entry), formats: ['iife'], name },
    },
  })) as Rollup.RollupOutput[];
  return output[0].output.find((o) => o.type === 'chunk')!.code;
}

/** Declares the benchmark's two tests, one an engine. */
export function benchInBrowsers<F>(bench: BrowserBench<F>): void {
  const call = `${bench.name}.${bench.run}`;

  test(`${bench.title} in Chromium`, async () => {
    const code = await bundle(bench.entry, bench.name);
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      page.on('pageerror', (e) => console.log('page error:', e.message));
      await page.setContent('<!doctype html><html><body></body></html>');
      await page.addScriptTag({ content: code });
      const figures = (await page.evaluate(`${call}(${bench.rounds})`)) as F;
      console.log(bench.describe('Chromium', figures, bench.rounds));
    } finally {
      await browser.close();
    }
  }, 300_000);

  test.skipIf(!process.env.DISPLAY || !existsSync(MINIBROWSER))(
    `${bench.title} in WebKitGTK`,
    async () => {
      const code = await bundle(bench.entry, bench.name);
      const session = await startProgram({ binary: MINIBROWSER });
      try {
        await session.navigate('about:blank');
        await session.execute(
          `const s = document.createElement('script'); s.textContent = arguments[0];
           document.head.appendChild(s);`,
          [code],
        );
        const figures = await session.executeAsync<F>(
          `const done = arguments[arguments.length - 1];
           ${call}(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
          [bench.rounds],
        );
        console.log(bench.describe('WebKitGTK', figures, bench.rounds));
      } finally {
        await session.close();
      }
    },
    300_000,
  );
}
