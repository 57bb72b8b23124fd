// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/docx-browser.bench.ts
//
// The lesson-plan sized document of docx-bench-document.ts built in browser pages, as the
// program's page builds it: the bundle is made by Vite, then the build runs in WebKitGTK
// (the program's own engine, in its MiniBrowser, driven by WebKit's WebDriver; needs a
// display) and in Debian's headless Chromium. Prints its figures; asserts nothing about
// timing.
import { test } from 'vitest';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { existsSync } from 'node:fs';
import { launchChromium } from '../e2e/browser';
import { startProgram } from '../e2e/webdriver';
import { describeFigures, type DocxBenchFigures } from './docx-bench-document';

const ROUNDS = 30;
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

async function bundle(): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      target: 'es2022',
      minify: true,
      lib: {
        entry: fileURLToPath(new URL('./docx-bench-document.ts', import.meta.url)),
        formats: ['iife'],
        name: 'DocxBench',
      },
    },
  })) as Rollup.RollupOutput[];
  return output[0].output.find((o) => o.type === 'chunk')!.code;
}

test('lesson-plan sized document in Chromium', async () => {
  const code = await bundle();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ content: code });
    const figures = await page.evaluate(
      (rounds) =>
        (
          globalThis as unknown as {
            DocxBench: { runDocxBench(r: number): Promise<DocxBenchFigures> };
          }
        ).DocxBench.runDocxBench(rounds),
      ROUNDS,
    );
    console.log(describeFigures('Chromium', figures, ROUNDS));
  } finally {
    await browser.close();
  }
});

test.skipIf(!process.env.DISPLAY || !existsSync(MINIBROWSER))(
  'lesson-plan sized document in WebKitGTK',
  async () => {
    const code = await bundle();
    const session = await startProgram({ binary: MINIBROWSER });
    try {
      await session.navigate('about:blank');
      await session.execute(
        `const s = document.createElement('script'); s.textContent = arguments[0];
         document.head.appendChild(s);`,
        [code],
      );
      const figures = await session.executeAsync<DocxBenchFigures>(
        `const done = arguments[arguments.length - 1];
         DocxBench.runDocxBench(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
        [ROUNDS],
      );
      console.log(describeFigures('WebKitGTK', figures, ROUNDS));
    } finally {
      await session.close();
    }
  },
  300_000,
);
