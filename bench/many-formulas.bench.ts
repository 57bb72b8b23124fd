// Run: npx vitest run --config bench/vitest.bench.config.ts bench/many-formulas.bench.ts
//
// A lesson-plan draft with many formulas opened in the browser runtime of the page (the
// production build, served on loopback, in headless Chromium), against the same draft with
// its formulas left out. The drafts are made by the page's own save code: FORMULA_COUNTS
// ("500,2000") formulas of the benchmarks' shapes, two to a line of teaching text, all
// distinct. Per open (RUNS rounds, 3, every draft and build interleaved):
//  - shown: from the navigation's start to the end of the frame (laid out and painted) in
//    which the whole plan is on the page and no formula in the window waits to be drawn;
//  - the longest task of the page thread while it opens (to shown), and while it scrolls
//    through the plan a window at a time (every 100 ms) and settles (every formula drawn);
//  - all drawn: when no formula of the plan waits any more;
//  - the export's longest task: from the press of "Xuất & Mở trong Word (.docx)" to the
//    download of the document.
// Long tasks come from the engine's Long Tasks API. Prints medians and spreads; asserts
// nothing about timing. PAGES="before=/path/to/a/source,after=." builds each source's page
// and runs them interleaved (this source's alone when not given).
import { spawnSync } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../e2e/browser';
import { DEMO_USER_ID, openSignedIn } from '../e2e/sign-in';
import { formulaDraft } from './many-formulas-workload';

const COUNTS = (process.env.FORMULA_COUNTS ?? '500,2000').split(',').map(Number);
const RUNS = Number(process.env.RUNS ?? 3);
const PAGES = (process.env.PAGES ?? 'page=.').split(',').map((entry) => {
  const [label, source] = entry.split('=');
  return { label, source: resolve(source) };
});
/** Read-only fields of a plan: the overview's three and eleven per activity. */
const FIELDS = 3 + 4 * 11;

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

/** Builds a source's page into a folder of the run. */
function buildPage(source: string, out: string): void {
  const built = spawnSync('npx', ['vite', 'build', '--logLevel', 'error', '--outDir', out], {
    cwd: source,
    stdio: 'inherit',
    env: { ...process.env, NODE_ENV: 'production', MENTARO_META_FILE: `${out}.meta.json` },
  });
  if (built.status !== 0) throw new Error(`page build failed in ${source}`);
}

/** A plain static server of a built page, on loopback. */
function serve(dir: string): Promise<{ server: Server; url: string }> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = join(dir, path);
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) {
      file = join(dir, 'index.html');
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      done({ server, url: `http://127.0.0.1:${port}/` });
    }),
  );
}

// Installed before the page's own scripts: every long task, and the frame the plan is shown.
const PROBE = `
  window.__bench = { tasks: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.tasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
  const inWindow = (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
  };
  // Read once the frame has been laid out and painted, as the teacher sees it.
  const afterFrame = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));
  const check = () => {
    if (document.querySelectorAll('.kx-lp-scroll .kx-doc').length >= ${FIELDS} &&
        ![...document.querySelectorAll('.kx-math-pending')].some(inWindow)) {
      window.__bench.shown = performance.now();
      window.__bench.shownHeight = document.querySelector('.kx-a4').offsetHeight;
    } else afterFrame(check);
  };
  afterFrame(check);
`;

interface Figures {
  shown: number[];
  openTask: number[];
  scrollTask: number[];
  drawn: number[];
  exportTask: number[];
  exportMs: number[];
  /** How much the plan's height changed from the frame it was shown to all drawn, in %. */
  height: number[];
}

const longest = (tasks: [number, number][], from: number, to: number) =>
  tasks.filter(([t]) => t >= from && t < to).reduce((m, [, d]) => Math.max(m, d), 0);

async function oneOpen(browser: Browser, url: string, draft: unknown, id: string, f: Figures) {
  const page: Page = await openSignedIn(browser, url + '#/kho-hoc-lieu');
  try {
    await page.evaluate(
      ([key, value]) => localStorage.setItem(key, value),
      [`mentaro:acct:${DEMO_USER_ID}:lessonPlanDrafts`, JSON.stringify([draft])],
    );
    await page.goto('about:blank');
    await page.addInitScript(PROBE);
    await page.goto(`${url}#/giao-an/${id}`);
    const shown = (await (
      await page.waitForFunction(() => (window as any).__bench.shown, null, { timeout: 120_000 })
    ).jsonValue()) as number;
    // A window at a time to the end, then until nothing waits to be drawn.
    const drawn = await page.evaluate(async () => {
      const box = document.querySelector('.kx-lp-scroll')!;
      const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
      while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
        box.scrollTop += box.clientHeight;
        await pause(100);
      }
      while (document.querySelector('.kx-math-pending')) await pause(20);
      return performance.now();
    });
    const heights = await page.evaluate(() => [
      (window as any).__bench.shownHeight as number,
      (document.querySelector('.kx-a4') as HTMLElement).offsetHeight,
    ]);
    await page.waitForTimeout(1000);
    const settled = (await page.evaluate(() => performance.now())) as number;
    const start = (await page.evaluate(() => performance.now())) as number;
    const button = page.getByRole('button', { name: 'Xuất & Mở trong Word (.docx)' });
    await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), button.click()]);
    const end = (await page.evaluate(() => performance.now())) as number;
    await page.waitForTimeout(300);
    const tasks = (await page.evaluate(() => (window as any).__bench.tasks)) as [number, number][];
    f.shown.push(shown);
    f.openTask.push(longest(tasks, 0, shown));
    f.scrollTask.push(longest(tasks, shown, settled));
    f.drawn.push(drawn);
    f.height.push(((heights[1] - heights[0]) / heights[1]) * 100);
    f.exportTask.push(longest(tasks, start, end + 300));
    f.exportMs.push(end - start);
  } finally {
    await page.close();
  }
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor(s.length / 2)];
};
const spread = (xs: number[]) =>
  xs.length === 0
    ? '–'
    : `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;

test('a lesson plan with many formulas opened, scrolled and exported in Chromium', async () => {
  const work = mkdtempSync(join(tmpdir(), 'mentaro-formulas-'));
  const servers: Server[] = [];
  const browser = await launchChromium();
  try {
    const urls = new Map<string, string>();
    for (const p of PAGES) {
      const out = join(work, p.label);
      buildPage(p.source, out);
      const { server, url } = await serve(out);
      servers.push(server);
      urls.set(p.label, url);
    }
    const drafts = COUNTS.flatMap((count) =>
      [true, false].map((withFormulas) => ({ count, withFormulas })),
    );
    const made = new Map<string, unknown>();
    const key = (count: number, withFormulas: boolean) => `${count}-${withFormulas ? 'f' : 'free'}`;
    for (const d of drafts) {
      made.set(
        key(d.count, d.withFormulas),
        await formulaDraft('bench-plan', d.count, d.withFormulas),
      );
    }
    const figures = new Map<string, Figures>();
    const runs = PAGES.flatMap((p) => drafts.map((d) => ({ ...d, label: p.label })));
    for (const r of runs) {
      figures.set(`${r.label}/${key(r.count, r.withFormulas)}`, {
        shown: [],
        openTask: [],
        scrollTask: [],
        drawn: [],
        exportTask: [],
        exportMs: [],
        height: [],
      });
    }
    for (let round = 0; round < RUNS; round++) {
      const order = runs.map((_, i) => runs[(i + round) % runs.length]);
      for (const r of order) {
        const k = key(r.count, r.withFormulas);
        try {
          await oneOpen(
            browser,
            urls.get(r.label)!,
            made.get(k),
            'bench-plan',
            figures.get(`${r.label}/${k}`)!,
          );
        } catch (e) {
          console.log(`${r.label} ${k}, round ${round + 1}: failed: ${String(e).slice(0, 300)}`);
        }
      }
    }
    const lines = [
      `Many formulas, headless Chromium, ${RUNS} interleaved opens each (median (min–max), ms):`,
      '| build | formulas | shown | vs none | longest task opening | longest task scrolling | all drawn | height change when drawn | export | export longest task |',
      '|---|---|---|---|---|---|---|---|---|---|',
    ];
    for (const p of PAGES) {
      for (const count of COUNTS) {
        for (const withFormulas of [false, true]) {
          const f = figures.get(`${p.label}/${key(count, withFormulas)}`)!;
          const free = figures.get(`${p.label}/${key(count, false)}`)!;
          lines.push(
            `| ${p.label} | ${withFormulas ? count : `0 (text of ${count})`} | ${spread(f.shown)} | ` +
              `${(median(f.shown) / median(free.shown)).toFixed(2)}× | ${spread(f.openTask)} | ` +
              `${spread(f.scrollTask)} | ${spread(f.drawn)} | ${median(f.height).toFixed(1)} % | ${spread(f.exportMs)} | ${spread(f.exportTask)} |`,
          );
        }
      }
    }
    console.log(lines.join('\n'));
  } finally {
    await browser.close();
    for (const s of servers) s.close();
    rmSync(work, { recursive: true, force: true });
  }
}, 3_600_000);
