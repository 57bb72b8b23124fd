// Run: npx vitest run --config bench/vitest.bench.config.ts bench/matrix-grid.bench.ts
//
// The matrix step of the exam page over 20 lessons in headless Chromium (production build):
// the time from a stepper click to the end of React's commit, and to the end of the
// browser's style and layout of the new grid. Prints its figures; asserts nothing about
// timing.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview } from 'vite';
import react from '@vitejs/plugin-react';
import { expect, test } from 'vitest';
import { launchChromium } from '../e2e/browser';

const root = fileURLToPath(new URL('./matrix-grid', import.meta.url));

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `min ${s[0].toFixed(2)} ms, median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${s[s.length - 1].toFixed(2)} ms`;
};

test('a stepper click re-renders the 20-lesson matrix', async () => {
  const outDir = mkdtempSync(join(tmpdir(), 'matrix-grid-bench-'));
  const config = {
    root,
    configFile: false as const,
    logLevel: 'error' as const,
    plugins: [react()],
    define: { __MENTARO_RELEASE__: 'true' },
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  };
  // Under the test runner NODE_ENV is "test", which would give React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build(config);
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  const server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0 } });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(server.resolvedUrls!.local[0]);
    await page.getByRole('table', { name: 'Ma trận đề kiểm tra' }).waitFor();
    const rows = await page.locator('.kx-matrix__lesson').count();
    const steppers = await page.getByRole('group', { name: / – Phần I+ – / }).count();
    const result = await page.evaluate(async () => {
      const plus = [...document.querySelectorAll<HTMLButtonElement>('button[aria-label^="Tăng "]')];
      const minus = (b: HTMLButtonElement) =>
        b.parentElement!.querySelector<HTMLButtonElement>('button[aria-label^="Giảm "]')!;
      const commit: number[] = [];
      const layout: number[] = [];
      const click = async (b: HTMLButtonElement) => {
        const before = window.__commits.length;
        const t0 = performance.now();
        b.click();
        // React renders a click's update in a microtask after the event.
        while (window.__commits.length === before) await Promise.resolve();
        commit.push(window.__commits[window.__commits.length - 1] - t0);
        void document.body.offsetHeight;
        layout.push(performance.now() - t0);
        await new Promise((r) => setTimeout(r, 0));
      };
      for (let round = 0; round < 3; round++) {
        for (const b of plus) {
          await click(b);
          await click(minus(b));
        }
      }
      return { commit, layout, clicks: commit.length };
    });
    expect(rows).toBe(20);
    console.log(
      `matrix grid, ${rows} lessons, ${steppers} steppers, ${result.clicks} clicks\n` +
        `  click → commit:          ${stats(result.commit)}\n` +
        `  click → commit + layout: ${stats(result.layout)}`,
    );
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
