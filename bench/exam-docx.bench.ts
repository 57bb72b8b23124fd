// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/exam-docx.bench.ts
//
// Exporting a full exam (60 questions, about 400 formulas): the paper plus the answer key
// built in browser pages as the program's page builds them. The bundle is made by Vite and
// run in Debian's headless Chromium and in WebKitGTK (the program's own engine, in its
// MiniBrowser, driven by WebKit's WebDriver; needs a display). Prints its figures; asserts
// nothing about timing.
import { test } from 'vitest';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { launchChromium } from '../e2e/browser';
import { startProgram } from '../e2e/webdriver';
import { describeExamFigures, type ExamDocxFigures } from './exam-docx-bench-document';

const ROUNDS = 20;
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

async function bundle(): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      target: 'es2022',
      minify: true,
      lib: {
        entry: fileURLToPath(new URL('./exam-docx-bench-document.ts', import.meta.url)),
        formats: ['iife'],
        name: 'ExamDocxBench',
      },
    },
  })) as Rollup.RollupOutput[];
  return output[0].output.find((o) => o.type === 'chunk')!.code;
}

test('full exam, paper + answer key, in Chromium', async () => {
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
            ExamDocxBench: { runExamDocxBench(r: number): Promise<ExamDocxFigures> };
          }
        ).ExamDocxBench.runExamDocxBench(rounds),
      ROUNDS,
    );
    console.log(describeExamFigures('Chromium', figures, ROUNDS));
  } finally {
    await browser.close();
  }
}, 300_000);

test.skipIf(!process.env.DISPLAY || !existsSync(MINIBROWSER))(
  'full exam, paper + answer key, in WebKitGTK',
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
      const figures = await session.executeAsync<ExamDocxFigures>(
        `const done = arguments[arguments.length - 1];
         ExamDocxBench.runExamDocxBench(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
        [ROUNDS],
      );
      console.log(describeExamFigures('WebKitGTK', figures, ROUNDS));
    } finally {
      await session.close();
    }
  },
  300_000,
);
