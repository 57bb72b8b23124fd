// Run: xvfb-run -a -s "-screen 0 1920x1080x24" \
//        npx vitest run --config bench/vitest.bench.config.ts bench/many-formulas-program.bench.ts
//
// A lesson plan with many formulas in the real program (WebKitGTK, under WebDriver), against
// the same plan with its formulas left out, timed from what the teacher does. The drafts are
// the many-formula benchmark's (FORMULA_COUNTS, "500,1070,2000": formulas of the benchmarks'
// shapes, two to a line; at 1,070 an activity holds about 250). Per start, one draft:
//  1. open: the draft's route taken; the first screen (the plan on the page, no formula in the
//     window waiting), every formula drawn, the page thread's longest busy stretch from the
//     opening to a second after all are drawn, and when its last stretch of 50 ms or more
//     ended (how long the page stays busy after opening); from the first screen to a second
//     after all are drawn, the page thread's stretches of 50 and of 100 ms or more and its
//     longest, and the same of the tasks seen from the page (gaps of its timer chain);
//  2. scroll: real wheel steps (XTEST, WHEEL_STEPS every WHEEL_MS) over the sheet from the top
//     to the end, once every formula is drawn; the page thread's longest busy stretch, its
//     stretches of 50 ms or more, and the longest task seen from the page (a chain of
//     zero-delay timers);
//  3. Ctrl+S right after the scroll, from the key press (XTEST) to the settings file renamed
//     (inotify, build/bench/key_to_file);
//  4. "Sửa trực tiếp" of the activity holding most formulas clicked (XTEST): to its first
//     editor shown with the formulas in the window drawn, to the caret in it, to all its
//     editors shown with the formulas in the window drawn, to every formula of it drawn, and
//     the longest busy stretch of the page thread and the longest task seen from the page
//     until a second later; then "Hủy sửa";
//  5. "Sửa trực tiếp" clicked again and ten letters typed (XTEST, one every TYPE_MS) into its
//     first field as soon as it is there, while its formulas are being drawn and its other
//     editors built: from the first key to the ten letters on the page, each key's wait (its
//     press to the end of the frame its letter shows in), how many editors were still to be built at the
//     first letter, and the longest busy stretch meanwhile.
// The page thread is the web process's main thread, sampled every 2 ms in /proc (busy while
// running or waiting for a CPU). Each start first checks that the samplers see a deliberate
// 300 ms spin in the page. Prints medians and ranges with the load average; asserts nothing
// about timing. Environment: RUNS (3 rounds, every draft and build interleaved),
// FORMULA_COUNTS, WHEEL_STEPS (10), WHEEL_MS (20), TYPE_MS (80), PHASES ("open,scroll,edit"),
// SHOT_DIR (a picture of each opened plan with formulas), PERF_DIR, PROGRAMS ("label=binary,…"), STYLES ("label=css|label=css…": style rules added to the page
// before the draft opens, each run interleaved as a build of its own; to try a change of the
// style sheet without building).
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { TIMER_CHAIN } from './page-probe';
import { run } from './run-tool';
import { PROGRAM, startProgram, type Session } from '../e2e/webdriver';
import { caretAtEnd } from '../e2e/window-actions';
import { busySampler, processesBelow, runMs } from './busy-thread';
import { signedInSettings } from './history-size-workload';
import { formulaDraft } from './many-formulas-workload';

const TOOLS = new URL('../build/bench/', import.meta.url);
const KEY_TO_FILE = fileURLToPath(new URL('key_to_file', TOOLS));
const WINDOW_INPUT = fileURLToPath(new URL('window_input', TOOLS));
const RUNS = Number(process.env.RUNS ?? 3);
const COUNTS = (process.env.FORMULA_COUNTS ?? '500,1070,2000').split(',').map(Number);
const WHEEL_STEPS = Number(process.env.WHEEL_STEPS ?? 10);
const WHEEL_MS = Number(process.env.WHEEL_MS ?? 20);
const TYPE_MS = Number(process.env.TYPE_MS ?? 80);
/** Whether each draft runs against its text without formulas too. */
const WITHOUT = process.env.WITHOUT !== '0';
const PHASES = new Set((process.env.PHASES ?? 'open,scroll,edit').split(','));
const PROGRAMS = (process.env.PROGRAMS ?? `program=${PROGRAM}`).split(',').map((entry) => {
  const [label, path] = entry.split('=');
  return { label, path };
});
const STYLES = (process.env.STYLES ?? '=').split('|').map((entry) => {
  const at = entry.indexOf('=');
  return { style: entry.slice(0, at), css: entry.slice(at + 1) };
});
const DRAFT_ID = 'bench-plan';
/** Read-only fields of a plan: the overview's three and eleven per activity. */
const FIELDS = 3 + 4 * 11;
const TYPED = 'abcdefghij';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The page's side: wall-clock marks (to compare with the tools' key and button times), the
// end of the frame (laid out and painted) in which a condition first holds, a chain of zero-delay timers whose longest gap is
// the longest task, and where the pointer is in the page.
const PROBE = `
if (!window.__fp) {
  const p = (window.__fp = { running: false, longest: 0, marks: {} });
  const epoch = () => performance.timeOrigin + performance.now();
  p.epoch = epoch;
${TIMER_CHAIN}
  p.stop = () => {
    p.running = false;
    return p.longest;
  };
  p.inWindow = (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
  };
  // Runs fn once a frame has been laid out and painted: from the first task after it. A frame's
  // own layout can take hundreds of milliseconds, and what the page changes as it lays out
  // (a formula fitted to its paragraph's width) is on the screen only then.
  p.afterFrame = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));
  p.when = (name, holds) => {
    const check = () => {
      if (holds()) p.marks[name] = epoch();
      else p.afterFrame(check);
    };
    p.afterFrame(check);
  };
  addEventListener('mousemove', (e) => (p.mouse = [e.clientX, e.clientY]), true);
}`;

const ACTIVITY = (key: string) => `document.querySelector('[aria-labelledby="activity-${key}"]')`;
const pendingIn = (root: string, inWindowOnly: boolean) =>
  `[...${root}.querySelectorAll('.kx-math-pending')].some(${inWindowOnly ? 'window.__fp.inWindow' : '() => true'})`;

interface Figures {
  spin: number[];
  shown: number[];
  drawn: number[];
  openBusiest: number[];
  busyUntil: number[];
  drawStretches50: number[];
  drawStretches100: number[];
  drawBusiest: number[];
  drawTasks50: number[];
  drawTasks100: number[];
  drawLongestTask: number[];
  scrollMs: number[];
  scrollBusiest: number[];
  scrollPage: number[];
  scrollStalls: number[];
  scrollCpu: number[];
  saveRenamed: number[];
  activityFormulas: number[];
  editFirst: number[];
  editCaret: number[];
  editOpen: number[];
  editDrawn: number[];
  editBusiest: number[];
  editLongestTask: number[];
  typed: number[];
  typeBusiest: number[];
  keyWait: number[];
  keyWaitMax: number[];
  waitingAtFirstKey: number[];
  failures: string[];
}

/** One action of window_input; gives the wall clock of its first event. */
async function input(pid: number, args: (string | number)[]): Promise<number> {
  const out = await run(WINDOW_INPUT, ['--pid', String(pid), ...args.map(String)]);
  const m = /at ([\d.]+)/.exec(out);
  if (!m) throw new Error(`window_input: ${out}`);
  return Number(m[1]);
}

/** Samples every web process's main thread; their busiest stretch and long stretches. */
function pageThreadSampler(programPid: number) {
  const pids = processesBelow(programPid, 'WebKitWebProcess');
  const samplers = pids.map((pid) => busySampler(pid));
  const ran = () => pids.reduce((sum, pid) => sum + runMs(pid), 0);
  const start = ran();
  const t0 = performance.now();
  return {
    stop: () => {
      const busiest = Math.max(0, ...samplers.map((x) => x.stop()));
      // [start from the sampler's start, length] of every stretch of 50 ms or more.
      const stretches = samplers
        .flatMap((x) => x.stretches())
        .map(([at, ms]) => [at - t0, ms] as [number, number]);
      return { busiest, stretches, cpu: ran() - start };
    },
  };
}

/** Window pixels of a point of the page's viewport, from a pointer move the page saw. */
async function viewportOffset(s: Session, pid: number): Promise<[number, number]> {
  await input(pid, ['move', 400, 500]);
  const mouse = await s.waitFor<[number, number]>('return window.__fp.mouse', 10_000);
  return [400 - mouse[0], 500 - mouse[1]];
}

/** The sheet's scale and the window's size, as the runs found them. */
const seen = new Set<string>();

async function openPhase(s: Session, pid: number, f: Figures, formulas: boolean) {
  const thread = pageThreadSampler(pid);
  const t0 = await s.execute<number>(
    `const p = window.__fp;
     p.start();
     const t0 = p.epoch();
     p.when('shown', () => document.querySelectorAll('.kx-lp-scroll .kx-doc').length >= ${FIELDS}
       && !${pendingIn('document', true)});
     p.when('drawn', () => document.querySelectorAll('.kx-lp-scroll .kx-doc').length >= ${FIELDS}
       && !document.querySelector('.kx-math-pending'));
     location.hash = arguments[0];
     return t0;`,
    [`#/giao-an/${DRAFT_ID}`],
  );
  const marks = await s.waitFor<{ shown: number; drawn: number }>(
    `const m = window.__fp.marks; return m.drawn && m.shown && m;`,
    300_000,
  );
  await sleep(1000);
  await s.execute('window.__fp.stop()');
  const gaps = await s.execute<[number, number][]>('return window.__fp.gaps');
  const { busiest, stretches } = thread.stop();
  // After the first screen, while the formulas below it are drawn.
  const later = stretches.filter(([at]) => at >= marks.shown - t0).map(([, ms]) => ms);
  const laterTasks = gaps.filter(([at]) => at >= marks.shown).map(([, ms]) => ms);
  f.drawStretches50.push(later.length);
  f.drawStretches100.push(later.filter((ms) => ms >= 100).length);
  f.drawBusiest.push(Math.max(0, ...later));
  f.drawTasks50.push(laterTasks.length);
  f.drawTasks100.push(laterTasks.filter((ms) => ms >= 100).length);
  f.drawLongestTask.push(Math.max(0, ...laterTasks));
  f.shown.push(marks.shown - t0);
  f.drawn.push(marks.drawn - t0);
  f.openBusiest.push(busiest);
  // The sampler started just before t0 (within a WebDriver call).
  f.busyUntil.push(Math.max(0, ...stretches.map(([at, ms]) => at + ms)));
  seen.add(
    await s.execute<string>(
      `return 'scale ' + document.querySelector('.kx-zoom__frame')?.dataset.scale + ', window ' + innerWidth + '×' + innerHeight`,
    ),
  );
  if (process.env.SHOT_DIR && formulas) {
    writeFileSync(join(process.env.SHOT_DIR, `opened-${Date.now()}.png`), await s.screenshot());
  }
  if (formulas && !(await s.execute<boolean>(`return !!document.querySelector('.kx-math')`))) {
    throw new Error('no formula drawn');
  }
}

async function scrollPhase(s: Session, pid: number, home: string, f: Figures) {
  const box = `document.querySelector('.kx-lp-scroll')`;
  await s.execute(`${box}.scrollTop = 0`);
  await sleep(1000);
  const [dx, dy] = await viewportOffset(s, pid);
  const [x, y] = await s.execute<[number, number]>(
    `const r = ${box}.getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
  );
  const thread = pageThreadSampler(pid);
  await s.execute('window.__fp.start()');
  const profile = profileWebProcess(pid, 'scroll');
  const start = performance.now();
  const deadline = start + 600_000;
  while (
    !(await s.execute<boolean>(
      `const b = ${box}; return b.scrollTop + b.clientHeight >= b.scrollHeight - 2;`,
    ))
  ) {
    if (performance.now() > deadline) throw new Error('the scroll did not reach the end');
    await input(pid, ['wheel', x + dx, y + dy, WHEEL_STEPS, '--interval-ms', WHEEL_MS]);
  }
  f.scrollMs.push(performance.now() - start);
  await profile;
  // Right after the scroll, as a teacher would.
  const out = await run(KEY_TO_FILE, [
    '--pid',
    String(pid),
    '--dir',
    home,
    '--timeout-ms',
    '60000',
  ]);
  const m = /renamed (-?[\d.]+)/.exec(out);
  f.saveRenamed.push(m ? Number(m[1]) : NaN);
  await sleep(500);
  f.scrollPage.push(await s.execute<number>('return window.__fp.stop()'));
  const { busiest, stretches, cpu } = thread.stop();
  f.scrollBusiest.push(busiest);
  f.scrollStalls.push(stretches.length);
  f.scrollCpu.push(cpu);
}

/** PERF_DIR set: the web process's main thread recorded by perf for PERF_SECONDS (20). */
async function profileWebProcess(pid: number, name: string): Promise<void> {
  const dir = process.env.PERF_DIR;
  if (!dir) return;
  const [web] = processesBelow(pid, 'WebKitWebProcess');
  const file = join(dir, `${name}-${Date.now()}.data`);
  await run('perf', [
    'record',
    '-F',
    '999',
    '-g',
    '-t',
    String(web),
    '-o',
    file,
    '--',
    'sleep',
    process.env.PERF_SECONDS ?? '20',
  ]).catch((e) => console.log(`perf: ${String(e).slice(0, 200)}`));
}

/** Clicks "Sửa trực tiếp" of an activity with the pointer; gives the press's wall clock. */
async function clickEdit(s: Session, pid: number, key: string): Promise<number> {
  const button = `[...${ACTIVITY(key)}.querySelectorAll('.kx-activity__tools button')].find((b) => b.textContent.trim() === 'Sửa trực tiếp')`;
  await s.execute(`${button}.scrollIntoView({ block: 'center' })`);
  await sleep(800);
  const [dx, dy] = await viewportOffset(s, pid);
  const [x, y] = await s.execute<[number, number]>(
    `const r = (${button}).getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
  );
  return input(pid, ['click', x + dx, y + dy]);
}

async function cancelEdit(s: Session, key: string) {
  await s.execute(
    `const b = [...${ACTIVITY(key)}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Hủy sửa');
     b.scrollIntoView({ block: 'center' }); b.click();`,
  );
  await s.waitFor(`return !${ACTIVITY(key)}.querySelector('[contenteditable="true"]')`, 60_000);
  await sleep(1000);
}

async function editPhase(s: Session, pid: number, f: Figures) {
  // The activity holding most formulas.
  const key = await s.execute<string>(
    `return ['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'].map((k) =>
       [k, document.querySelectorAll('[aria-labelledby="activity-' + k + '"] .kx-math').length])
       .sort((a, b) => b[1] - a[1])[0][0];`,
  );
  const activity = ACTIVITY(key);
  f.activityFormulas.push(
    await s.execute<number>(`return ${activity}.querySelectorAll('.kx-math').length`),
  );
  const editors = `${activity}.querySelectorAll('[contenteditable="true"]').length >= 11`;
  const firstEditor = `${activity}.querySelector('[contenteditable="true"]')`;

  // Opening the editors.
  await s.execute(
    `const p = window.__fp;
     p.start();
     p.when('first', () => { const e = ${firstEditor}; return !!e && !${pendingIn('e', true)}; });
     p.when('caret', () => document.activeElement?.isContentEditable && ${activity}.contains(document.activeElement));
     p.when('opened', () => ${editors} && !${pendingIn(activity, true)});
     p.when('editorDrawn', () => ${editors} && !${pendingIn(activity, false)});`,
  );
  let thread = pageThreadSampler(pid);
  const profile = profileWebProcess(pid, 'edit');
  const clicked = await clickEdit(s, pid, key);
  const marks = await s.waitFor<{ opened: number; editorDrawn: number }>(
    `const m = window.__fp.marks; return m.opened && m.editorDrawn && m;`,
    300_000,
  );
  await sleep(1000);
  f.editLongestTask.push(await s.execute<number>('return window.__fp.stop()'));
  const { first, caret } = await s.execute<{ first?: number; caret?: number }>(
    'return window.__fp.marks',
  );
  f.editFirst.push(first === undefined ? NaN : first - clicked);
  f.editCaret.push(caret === undefined ? NaN : caret - clicked);
  f.editOpen.push(marks.opened - clicked);
  f.editDrawn.push(marks.editorDrawn - clicked);
  f.editBusiest.push(thread.stop().busiest);
  await profile;
  await cancelEdit(s, key);

  // Typing as soon as the first field is there.
  const field = `${activity}.querySelector('[contenteditable="true"]')`;
  await clickEdit(s, pid, key);
  await s.waitFor(`return !!${field}`, 300_000);
  await s.execute(
    `${caretAtEnd(field)}
     const p = window.__fp;
     p.start();
     p.when('typed', () => box.textContent.includes(${JSON.stringify(TYPED)}));
     // The frame in which each letter is first on the screen.
     p.letters = [];
     const letters = () => {
       const text = box.textContent;
       while (p.letters.length < ${TYPED.length} && text.includes(${JSON.stringify(TYPED)}.slice(0, p.letters.length + 1))) {
         p.letters.push(p.epoch());
         // Editors not built yet when the first letter showed: the keys came while they were.
         if (p.letters.length === 1) p.waiting = 11 - ${activity}.querySelectorAll('[contenteditable="true"]').length;
       }
       if (p.letters.length < ${TYPED.length}) p.afterFrame(letters);
     };
     p.afterFrame(letters);`,
  );
  thread = pageThreadSampler(pid);
  const typing = await input(pid, ['type', TYPED, '--interval-ms', TYPE_MS]);
  const typed = await s.waitFor<number>(`return window.__fp.marks.typed`, 300_000);
  f.typed.push(typed - typing);
  f.typeBusiest.push(thread.stop().busiest);
  // Each key's wait: from its press (the tool presses one every TYPE_MS) to its letter shown.
  const shown = await s.execute<number[]>('return window.__fp.letters');
  const waits = shown.map((at, i) => at - (typing + i * TYPE_MS));
  f.keyWait.push(median(waits));
  f.keyWaitMax.push(Math.max(...waits));
  f.waitingAtFirstKey.push(await s.execute<number>('return window.__fp.waiting'));
  await s.execute('window.__fp.stop()');
  await cancelEdit(s, key);
}

async function oneStart(binary: string, css: string, home: string, formulas: boolean, f: Figures) {
  const s = await startProgram({
    binary,
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  const dir = join(home, 'vn.norvane.mentaro');
  try {
    await s.waitFor(`return document.querySelectorAll('.kx-history-table tbody tr').length >= 1`);
    const pid = s.programPid();
    await s.execute(PROBE);
    if (css) {
      await s.execute(
        `const el = document.createElement('style'); el.textContent = arguments[0]; document.head.append(el);`,
        [css],
      );
    }
    await run(KEY_TO_FILE, ['--pid', String(pid), '--focus-only']);

    // The samplers see a long task: a deliberate 300 ms spin.
    await sleep(500);
    const thread = pageThreadSampler(pid);
    await s.execute(
      `setTimeout(() => { const t = performance.now(); while (performance.now() - t < 300); }, 20);`,
    );
    await sleep(600);
    f.spin.push(thread.stop().busiest);

    await openPhase(s, pid, f, formulas);
    await sleep(2000);
    if (PHASES.has('scroll')) await scrollPhase(s, pid, dir, f);
    if (PHASES.has('edit')) await editPhase(s, pid, f);
  } finally {
    await s.close().catch(() => {});
  }
}

const median = (xs: number[]) => {
  const s = xs.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor(s.length / 2)];
};
const spread = (all: number[]) => {
  const xs = all.filter((x) => !Number.isNaN(x));
  return xs.length === 0
    ? '—'
    : `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;
};
const ratio = (a: number[], b: number[]) => (median(a) / median(b)).toFixed(2) + '×';

test.runIf(existsSync(PROGRAM) && existsSync(WINDOW_INPUT) && !!process.env.DISPLAY)(
  'a lesson plan with many formulas opened, scrolled, saved and edited in the program',
  { timeout: 4 * 3_600_000 },
  async () => {
    const work = mkdtempSync(join(tmpdir(), 'mentaro-formulas-program-'));
    const loads: number[] = [];
    try {
      const drafts = COUNTS.flatMap((count) =>
        (WITHOUT ? [true, false] : [true]).map((formulas) => ({ count, formulas })),
      );
      const key = (count: number, formulas: boolean) => `${count}-${formulas ? 'f' : 'free'}`;
      const fixtures = new Map<string, string>();
      for (const d of drafts) {
        const draft = await formulaDraft(DRAFT_ID, d.count, d.formulas);
        const file = join(work, `${key(d.count, d.formulas)}.json`);
        writeFileSync(file, signedInSettings({ lessonPlanDrafts: [draft], examDrafts: [] }));
        fixtures.set(key(d.count, d.formulas), file);
      }
      const builds = PROGRAMS.flatMap((p) =>
        STYLES.map((v) => ({
          label: v.style ? `${p.label} ${v.style}` : p.label,
          path: p.path,
          css: v.css,
        })),
      );
      const runs = builds.flatMap((b) => drafts.map((d) => ({ ...d, ...b })));
      const figures = new Map<string, Figures>();
      for (const r of runs) {
        figures.set(`${r.label}/${key(r.count, r.formulas)}`, {
          spin: [],
          shown: [],
          drawn: [],
          openBusiest: [],
          busyUntil: [],
          drawStretches50: [],
          drawStretches100: [],
          drawBusiest: [],
          drawTasks50: [],
          drawTasks100: [],
          drawLongestTask: [],
          scrollMs: [],
          scrollBusiest: [],
          scrollPage: [],
          scrollStalls: [],
          scrollCpu: [],
          saveRenamed: [],
          activityFormulas: [],
          editFirst: [],
          editCaret: [],
          editOpen: [],
          editDrawn: [],
          editBusiest: [],
          editLongestTask: [],
          typed: [],
          typeBusiest: [],
          keyWait: [],
          keyWaitMax: [],
          waitingAtFirstKey: [],
          failures: [],
        });
      }
      for (let round = 0; round < RUNS; round++) {
        const order = runs.map((_, i) => runs[(i + round) % runs.length]);
        for (const r of order) {
          const k = key(r.count, r.formulas);
          const home = join(work, `home-${round}-${r.label}-${k}`);
          mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
          cpSync(fixtures.get(k)!, join(home, 'vn.norvane.mentaro', 'settings.json'));
          const f = figures.get(`${r.label}/${k}`)!;
          loads.push(loadavg()[0]);
          try {
            await oneStart(r.path, r.css, home, r.formulas, f);
          } catch (e) {
            f.failures.push(String(e).slice(0, 300));
            console.log(`${r.label} ${k}, round ${round + 1}: failed: ${String(e).slice(0, 300)}`);
          } finally {
            rmSync(home, { recursive: true, force: true });
          }
        }
      }
      loads.push(loadavg()[0]);
      const lines = [
        `Many formulas in the program, ${RUNS} interleaved starts each, load average ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)} (median (min–max), ms):`,
        '| build | formulas | first screen | vs none | all drawn | busiest opening | busy until | scroll to end | page thread CPU scrolling | busiest scrolling | page task scrolling | stretches ≥ 50 ms | Ctrl+S → renamed | in the activity | editors open | vs none | editor all drawn | busiest opening editors | ten keys | busiest typing | spin read as |',
        '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|',
      ];
      /** A row a build and plan, the plan's figures beside the same text's without formulas. */
      const rows = (cells: (f: Figures, free: Figures) => string[], failures = false) => {
        for (const { label } of builds) {
          for (const count of COUNTS) {
            for (const formulas of [false, true]) {
              const f = figures.get(`${label}/${key(count, formulas)}`);
              const free = figures.get(`${label}/${key(count, false)}`) ?? f;
              if (!f || !free) continue;
              const plan = formulas ? `${count}` : `0 (text of ${count})`;
              lines.push(`| ${[label, plan, ...cells(f, free)].join(' | ')} |`);
              if (failures && f.failures.length > 0)
                lines.push(
                  `${label} ${key(count, formulas)}: ${f.failures.length} start(s) failed`,
                );
            }
          }
        }
      };
      rows(
        (f, free) => [
          spread(f.shown),
          ratio(f.shown, free.shown),
          ...[f.drawn, f.openBusiest, f.busyUntil, f.scrollMs, f.scrollCpu, f.scrollBusiest].map(
            spread,
          ),
          ...[f.scrollPage, f.scrollStalls, f.saveRenamed, f.activityFormulas, f.editOpen].map(
            spread,
          ),
          ratio(f.editOpen, free.editOpen),
          ...[f.editDrawn, f.editBusiest, f.typed, f.typeBusiest, f.spin].map(spread),
        ],
        true,
      );
      lines.push(
        '',
        'After the first screen, and opening the editors (median (min–max), ms; counts of stretches and tasks):',
        '| build | formulas | page thread ≥ 50 ms | ≥ 100 ms | busiest | page tasks ≥ 50 ms | ≥ 100 ms | longest page task | first editor shown | its caret | editors shown | vs none | busiest | longest page task |',
        '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|',
      );
      rows((f, free) => [
        ...[f.drawStretches50, f.drawStretches100, f.drawBusiest, f.drawTasks50].map(spread),
        ...[f.drawTasks100, f.drawLongestTask, f.editFirst, f.editCaret, f.editOpen].map(spread),
        ratio(f.editOpen, free.editOpen),
        spread(f.editBusiest),
        spread(f.editLongestTask),
      ]);
      lines.push(
        '',
        `Keys typed (one every ${TYPE_MS} ms) as soon as the first field is there, while the others are built (median (min–max), ms; a key's wait: its press to its letter on the page, each start's median and longest):`,
        '| build | formulas | in the activity | click → caret | longest page task opening | ten keys | vs none | a key waits | longest wait | editors waiting at the first key |',
        '|---|---|---|---|---|---|---|---|---|---|',
      );
      rows((f, free) => [
        ...[f.activityFormulas, f.editCaret, f.editLongestTask, f.typed].map(spread),
        ratio(f.typed, free.typed),
        ...[f.keyWait, f.keyWaitMax, f.waitingAtFirstKey].map(spread),
      ]);
      lines.push(`Sheet and window: ${[...seen].join('; ')}`);
      console.log(lines.join('\n'));
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  },
);
