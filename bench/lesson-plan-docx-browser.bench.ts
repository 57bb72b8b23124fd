// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/lesson-plan-docx-browser.bench.ts
//
// The lesson-plan Word document of a full plan (overview and four long activities, 100
// formulas), built by buildLessonPlanDocx in the page's own engines: WebKitGTK (the
// program's engine, in its MiniBrowser, driven by WebKit's WebDriver; needs a display)
// and Debian's headless Chromium (the engine of the Windows web view). Prints its figures;
// asserts nothing about timing.
import { test } from 'vitest';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { launchChromium } from '../e2e/browser';
import { startProgram } from '../e2e/webdriver';
import { describeLessonPlanFigures, type LessonPlanDocxFigures } from './lesson-plan-docx-document';

const ROUNDS = 30;
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

async function bundle(): Promise<string> {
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
      lib: {
        entry: fileURLToPath(new URL('./lesson-plan-docx-document.ts', import.meta.url)),
        formats: ['iife'],
        name: 'LessonPlanDocxBench',
      },
    },
  })) as Rollup.RollupOutput[];
  return output[0].output.find((o) => o.type === 'chunk')!.code;
}

test('full lesson plan document in Chromium', async () => {
  const code = await bundle();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.log('page error:', e.message));
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ content: code });
    const figures = await page.evaluate(
      (rounds) =>
        (
          globalThis as unknown as {
            LessonPlanDocxBench: {
              runLessonPlanDocxBench(r: number): Promise<LessonPlanDocxFigures>;
            };
          }
        ).LessonPlanDocxBench.runLessonPlanDocxBench(rounds),
      ROUNDS,
    );
    console.log(describeLessonPlanFigures('Chromium', figures, ROUNDS));
  } finally {
    await browser.close();
  }
});

test.skipIf(!process.env.DISPLAY || !existsSync(MINIBROWSER))(
  'full lesson plan document in WebKitGTK',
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
      const figures = await session.executeAsync<LessonPlanDocxFigures>(
        `const done = arguments[arguments.length - 1];
         LessonPlanDocxBench.runLessonPlanDocxBench(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
        [ROUNDS],
      );
      console.log(describeLessonPlanFigures('WebKitGTK', figures, ROUNDS));
    } finally {
      await session.close();
    }
  },
  300_000,
);
