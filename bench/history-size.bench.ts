// Run: xvfb-run -a -s "-screen 0 1920x1080x24" \
//        npx vitest run --config bench/vitest.bench.config.ts bench/history-size.bench.ts
//
// A teacher's draft history of 0, 30, 100 and 200 drafts (made by the page's own save code:
// half full lesson plans with formulas, half 60-question exams) in the settings file of a
// signed-in start of the real program. Sizes run interleaved, RUNS rounds (3). Per start:
//  - first content: the page's first contentful paint, from its navigation start;
//  - history table: the table holding every draft, from the first content;
//  - saves: SAVES saves (5) each of one more lesson plan and one more exam into that history,
//    through the page's save code in the program's page and the real store plug-in (the first
//    save of each kind, which reads the list once, is counted apart);
//  - the window thread's longest busy stretch during the saves (its run time sampled every
//    2 ms from /proc: no command answered in that stretch);
//  - the program's PSS when the history is on screen, and after the saves.
// Prints medians; asserts nothing about timing. HISTORY_SIZES="0,200" picks the sizes;
// PROGRAMS="before=/path/to/mentaro@/its/source,after=build/mentaro" runs several builds
// interleaved; the saves then run the page code of each build's source (this one's when not
// given; the workload files are copied into the other source's bench folder).
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
  cpSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { PROGRAM, startProgram, type Session } from '../e2e/webdriver';
import { makeDrafts, signedInSettings } from './history-size-workload';
import { programPageBundle } from './program-page-bundle';

const SIZES = (process.env.HISTORY_SIZES ?? '0,30,100,200').split(',').map(Number);
const RUNS = Number(process.env.RUNS ?? 3);
const SAVES = Number(process.env.SAVES ?? 5);
const PROGRAMS = (process.env.PROGRAMS ?? `program=${PROGRAM}`).split(',').map((entry) => {
  const [label, rest] = entry.split('=');
  const [path, source] = rest.split('@');
  return { label, path, source };
});

/** The settings file of a signed-in teacher with `count` drafts (as bench/startup.sh's). */
async function settingsFile(count: number): Promise<string> {
  return signedInSettings(await makeDrafts(count));
}

async function workloadBundle(source?: string): Promise<string> {
  let entry = fileURLToPath(new URL('./history-size-workload.ts', import.meta.url));
  if (source) {
    for (const name of ['history-size-workload.ts', 'exam-draft-workload.ts']) {
      cpSync(fileURLToPath(new URL(`./${name}`, import.meta.url)), join(source, 'bench', name));
    }
    entry = join(source, 'bench', 'history-size-workload.ts');
  }
  return programPageBundle(entry, 'historyBench');
}

/** Samples a thread's run time; gives the longest stretch it ran without a pause. */
function busySampler(pid: number) {
  const file = `/proc/${pid}/task/${pid}/schedstat`;
  const runNs = () => Number(readFileSync(file, 'utf8').split(' ')[0]);
  let lastWall = performance.now();
  let lastRun = runNs();
  let stretch = 0;
  let longest = 0;
  const timer = setInterval(() => {
    const wall = performance.now();
    const run = runNs();
    const dWall = wall - lastWall;
    const dRun = (run - lastRun) / 1e6;
    // Busy through the whole interval: the stretch goes on; any pause ends it.
    if (dRun >= 0.9 * dWall) stretch += dWall;
    else stretch = dRun;
    longest = Math.max(longest, stretch);
    lastWall = wall;
    lastRun = run;
  }, 2);
  return {
    stop() {
      clearInterval(timer);
      return longest;
    },
  };
}

function pssMiB(pid: number): number {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? NaN);
  return kb / 1024;
}

interface Figures {
  firstContent: number[];
  table: number[];
  firstSave: { 'lesson-plan': number[]; exam: number[] };
  save: { 'lesson-plan': number[]; exam: number[] };
  busy: number[];
  pssShown: number[];
  pssAfter: number[];
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor(s.length / 2)];
};

async function oneStart(
  binary: string,
  home: string,
  count: number,
  code: string,
  f: Figures,
): Promise<void> {
  const s: Session = await startProgram({
    binary,
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  try {
    // Every draft row in the table: the time is taken in the frame callback that finds them.
    const historyAt = await s.waitFor<number>(
      `const [expected] = arguments;
       if (window.__historyAt === undefined) {
         window.__historyAt = null;
         const check = () => {
           const rows = document.querySelectorAll('.kx-history-table tbody tr').length;
           if (rows > 0 && rows >= expected) window.__historyAt = performance.now();
           else requestAnimationFrame(check);
         };
         check();
       }
       return window.__historyAt;`.replace(
        'const [expected] = arguments;',
        `const expected = ${count};`,
      ),
      120_000,
    );
    const fcp = await s.execute<number | null>(
      `const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
       return e ? e.startTime : null;`,
    );
    const pid = s.programPid();
    await new Promise((r) => setTimeout(r, 1000));
    f.pssShown.push(pssMiB(pid));
    if (fcp !== null) {
      f.firstContent.push(fcp);
      f.table.push(Math.max(0, historyAt - fcp));
    }
    await s.execute(
      `${code}\n window.historyBench = historyBench; return historyBench.prepareSaves();`,
    );
    const busy = busySampler(pid);
    for (const kind of ['lesson-plan', 'exam'] as const) {
      for (let i = 0; i <= SAVES; i++) {
        const ms = await s.execute<number>('return window.historyBench.timedSave(arguments[0]);', [
          kind,
        ]);
        (i === 0 ? f.firstSave : f.save)[kind].push(ms);
      }
    }
    f.busy.push(busy.stop());
    await new Promise((r) => setTimeout(r, 1000));
    f.pssAfter.push(pssMiB(pid));
  } finally {
    await s.close().catch(() => {});
  }
}

test.runIf(existsSync(PROGRAM) && !!process.env.DISPLAY)(
  'a signed-in start and saves with a growing draft history',
  { timeout: 3_600_000 },
  async () => {
    const work = mkdtempSync(join(tmpdir(), 'mentaro-history-'));
    try {
      const fixtures = new Map<number, string>();
      for (const count of SIZES) {
        const file = join(work, `settings-${count}.json`);
        writeFileSync(file, await settingsFile(count));
        fixtures.set(count, file);
      }
      const code = new Map<string, string>();
      for (const p of PROGRAMS) code.set(p.label, await workloadBundle(p.source));
      const blank = (): Figures => ({
        firstContent: [],
        table: [],
        firstSave: { 'lesson-plan': [], exam: [] },
        save: { 'lesson-plan': [], exam: [] },
        busy: [],
        pssShown: [],
        pssAfter: [],
      });
      const figures = new Map<string, Figures>();
      const slot = (label: string, count: number) => `${label}/${count}`;
      for (const p of PROGRAMS) for (const c of SIZES) figures.set(slot(p.label, c), blank());
      const runs = PROGRAMS.flatMap((p) => SIZES.map((count) => ({ ...p, count })));
      for (let round = 0; round < RUNS; round++) {
        // Interleaved, and each round in another order.
        const order = runs.map((_, i) => runs[(i + round) % runs.length]);
        for (const { label, path, count } of order) {
          const home = join(work, `home-${round}-${label}-${count}`);
          mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
          cpSync(fixtures.get(count)!, join(home, 'vn.norvane.mentaro', 'settings.json'));
          try {
            await oneStart(path, home, count, code.get(label)!, figures.get(slot(label, count))!);
          } catch (e) {
            console.log(
              `${label}, ${count} drafts, round ${round + 1}: failed: ${String(e).slice(0, 300)}`,
            );
          } finally {
            rmSync(home, { recursive: true, force: true });
          }
        }
      }
      const lines = [
        `History size, real program, ${RUNS} interleaved starts per size and build (medians, ms / MiB):`,
        '| build | stored drafts | settings.json | first content | vs none | history table after first content | lesson-plan save (first) | exam save (first) | window thread busiest during saves | program PSS shown / after saves |',
        '|---|---|---|---|---|---|---|---|---|---|',
      ];
      for (const { label } of PROGRAMS) {
        const base = median(figures.get(slot(label, SIZES[0]))!.firstContent);
        for (const count of SIZES) {
          const f = figures.get(slot(label, count))!;
          const mb = (statSync(fixtures.get(count)!).size / 1e6).toFixed(1);
          const fc = median(f.firstContent);
          lines.push(
            `| ${label} | ${count} | ${mb} MB | ${fc.toFixed(0)} | ${(fc / base).toFixed(2)}× | ${median(f.table).toFixed(0)} | ` +
              `${median(f.save['lesson-plan']).toFixed(0)} (${median(f.firstSave['lesson-plan']).toFixed(0)}) | ` +
              `${median(f.save.exam).toFixed(0)} (${median(f.firstSave.exam).toFixed(0)}) | ${median(f.busy).toFixed(0)} | ` +
              `${median(f.pssShown).toFixed(0)} / ${median(f.pssAfter).toFixed(0)} |`,
          );
        }
      }
      console.log(lines.join('\n'));
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  },
);
