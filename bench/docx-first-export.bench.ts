// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/docx-first-export.bench.ts
//
// The Word export as a teacher meets it: the first export of a freshly opened page, and the
// exports after it. The page (bench/docx-first-export) is built by Vite as the program's
// page is (production build, the builders in chunks of their own) and served over loopback;
// every first export runs in a page of its own, in a browser started for it. As it opens, the
// page draws the document's formulas, as the authoring pages show the document they export
// (SHOWN=0 leaves that out). Two ways of opening are interleaved: "on click" (the builders
// load when the export starts) and "idle" (the page asks for them once it is idle after
// opening and warms them, as the authoring pages do; the export comes `SETTLE_MS` after the
// page opened in both). Three exports: the full lesson plan (100 formulas), the matrix
// document of a ten-lesson exam, and a 60-question exam's paper then its answer key (about
// 400 formulas). Prints medians, how many idle warm builds ran before the first export and
// how long the longest held the page; asserts nothing about timing.
//
// Environment: ROUNDS (fresh pages per export and way, 7), WARM (exports after the first in
// each page, 10), SETTLE_MS (2500), ENGINES ("chromium,webkit"), KINDS (all three), SHOWN.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { launchChromium } from '../e2e/browser';
import { startProgram } from '../e2e/webdriver';
import type { ExportKind, FirstExportFigures } from './docx-first-export/main';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const root = fileURLToPath(new URL('./docx-first-export', import.meta.url));
const ROUNDS = Number(process.env.ROUNDS ?? 7);
const WARM = Number(process.env.WARM ?? 10);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 2500);
const SHOWN = process.env.SHOWN !== '0';
const ENGINES = (process.env.ENGINES ?? 'chromium,webkit').split(',');
const KINDS = (process.env.KINDS ?? 'lesson-plan,matrix,exam').split(',') as ExportKind[];
const WAYS = ['on click', 'idle'] as const;
type Way = (typeof WAYS)[number];

const GOALS: Record<ExportKind, string> = {
  'lesson-plan': 'lesson plan (goal ≤ 150 ms)',
  matrix: 'matrix + đặc tả',
  exam: 'paper + answer key (goal ≤ 300 ms)',
};

let outDir = '';
let server: PreviewServer;
let url = '';

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'docx-first-export-'));
  const config = {
    root,
    configFile: false as const,
    logLevel: 'error' as const,
    define: { __MENTARO_RELEASE__: 'true', __MENTARO_TEST_HOOKS__: 'false' },
    // As the program's page: plain ASCII scripts, no module preload polyfill.
    esbuild: { charset: 'ascii' as const },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      modulePreload: { polyfill: false },
    },
  };
  // Under the test runner NODE_ENV is "test", which would give React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build(config);
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0 } });
  url = server.resolvedUrls!.local[0];
}, 120_000);

afterAll(async () => {
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x: number) => `${x.toFixed(0)} ms`;

type OpenPage = (way: Way, kind: ExportKind) => Promise<FirstExportFigures>;

async function measure(engine: string, open: OpenPage): Promise<void> {
  const results = new Map<string, FirstExportFigures[]>();
  // Interleaved: the machine's drift falls on both ways alike.
  for (let r = 0; r < ROUNDS; r++) {
    for (const kind of KINDS) {
      for (const way of r % 2 ? [...WAYS].reverse() : WAYS) {
        const figures = await open(way, kind);
        expect(figures.failures).toBe(0);
        const key = `${kind}|${way}`;
        results.set(key, [...(results.get(key) ?? []), figures]);
      }
    }
  }
  const lines = [`${engine}: first export of a fresh page, medians of ${ROUNDS} pages each`];
  for (const kind of KINDS) {
    const all = WAYS.flatMap((way) => results.get(`${kind}|${way}`)!);
    const warm = median(all.flatMap((f) => f.warm.map((w) => w.total)));
    lines.push(
      `  ${GOALS[kind]}, ${all[0].kib.toFixed(0)} KiB; warm ${ms(warm)} (median of ${all.length * WARM})`,
    );
    for (const way of WAYS) {
      const runs = results.get(`${kind}|${way}`)!;
      const first = runs.map((f) => f.first.total);
      const longest = runs.map((f) => Math.max(0, ...f.warmBuilds));
      const done = median(runs.map((f) => f.warmBuilds.length));
      const held =
        way === 'idle' ? `; ${done} warm builds before it, longest ${ms(median(longest))}` : '';
      const parts =
        kind === 'exam'
          ? ` (paper ${ms(median(runs.map((f) => f.first.parts[0])))}, key ${ms(median(runs.map((f) => f.first.parts[1])))})`
          : '';
      lines.push(
        `    first, ${way.padEnd(8)} ${ms(median(first))}${parts}; ` +
          `range ${ms(Math.min(...first))}-${ms(Math.max(...first))}${held}`,
      );
    }
  }
  console.log(lines.join('\n'));
}

test.runIf(ENGINES.includes('chromium'))(
  'first exports in Chromium',
  async () => {
    const browser = await launchChromium();
    try {
      await measure('Chromium', async (way, kind) => {
        // A context of its own: nothing cached from the page before.
        const context = await browser.newContext();
        try {
          const page = await context.newPage();
          page.on('pageerror', (e) => console.log('page error:', e.message));
          await page.goto(url);
          await page.waitForFunction(() => typeof window.benchExport === 'function');
          if (SHOWN) await page.evaluate((k) => window.benchShow(k), kind);
          if (way === 'idle') await page.evaluate((k) => window.benchIdle(k), kind);
          await page.waitForTimeout(SETTLE_MS);
          return await page.evaluate(([k, n]) => window.benchExport(k, n), [kind, WARM] as const);
        } finally {
          await context.close();
        }
      });
    } finally {
      await browser.close();
    }
  },
  1_800_000,
);

test.runIf(ENGINES.includes('webkit') && !!process.env.DISPLAY && existsSync(MINIBROWSER))(
  'first exports in WebKitGTK',
  async () => {
    await measure('WebKitGTK', async (way, kind) => {
      // A browser of its own, with the program's setting of the script compiler.
      const session = await startProgram({
        binary: MINIBROWSER,
        env: { JSC_thresholdForJITAfterWarmUp: process.env.JIT_THRESHOLD ?? '12000' },
      });
      try {
        await session.navigate(url);
        await session.waitFor('return typeof window.benchExport === "function"');
        if (SHOWN) await session.execute('window.benchShow(arguments[0])', [kind]);
        if (way === 'idle') await session.execute('window.benchIdle(arguments[0])', [kind]);
        await new Promise((r) => setTimeout(r, SETTLE_MS));
        return await session.executeAsync<FirstExportFigures>(
          `const done = arguments[arguments.length - 1];
           window.benchExport(arguments[0], arguments[1]).then(done, (e) => done({ error: String(e) }));`,
          [kind, WARM],
        );
      } finally {
        await session.close();
      }
    });
  },
  1_800_000,
);
