// Run: xvfb-run -a -s "-screen 0 1920x1080x24" \
//        npx vitest run --config bench/vitest.bench.config.ts bench/wide-formulas-program.bench.ts
//
// What wide formulas cost the real program (WebKitGTK, under WebDriver): a plan of FORMULAS
// (124) formulas, two to a line of teaching text, all of them wide (bench/formula-shapes.ts,
// WIDE_SHAPES: a root, a fraction or a bracket of 10 ems or more, drawn smaller or stacked in
// a narrow column), against the same plan with short formulas (the benchmarks' shapes) and
// with none. Per start, one plan: opened from the history, to its first screen (the plan on the
// page, no formula in the window waiting) and to every formula drawn; then, settled, the page's
// elements per formula (those inside the formulas' elements over their number), the elements
// of the whole page, and the web process's memory (PSS and RSS, /proc); then "Sửa trực tiếp"
// of the activity holding most formulas clicked, to the caret in its first editor. Prints
// medians and ranges with the load average; asserts nothing about timing. Environment: RUNS
// (3 rounds, every plan and build interleaved), FORMULAS, PROGRAMS ("label=binary,…").
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'vitest';
import { PROGRAM, startProgram, type Session } from '../e2e/webdriver';
import { processesBelow } from './busy-thread';
import { FORMULA_SHAPES, WIDE_SHAPES } from './formula-shapes';
import { signedInSettings } from './history-size-workload';
import { formulaDraft } from './many-formulas-workload';

const RUNS = Number(process.env.RUNS ?? 3);
const FORMULAS = Number(process.env.FORMULAS ?? 124);
const PROGRAMS = (process.env.PROGRAMS ?? `program=${PROGRAM}`).split(',').map((entry) => {
  const [label, path] = entry.split('=');
  return { label, path };
});
const DRAFT_ID = 'bench-wide';
/** Read-only fields of a plan: the overview's three and eleven per activity. */
const FIELDS = 3 + 4 * 11;
const PLANS = [
  { name: 'wide', shapes: WIDE_SHAPES, formulas: true },
  { name: 'short', shapes: FORMULA_SHAPES, formulas: true },
  { name: 'none', shapes: FORMULA_SHAPES, formulas: false },
] as const;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Figures {
  shown: number[];
  drawn: number[];
  perFormula: number[];
  elements: number[];
  pssMb: number[];
  rssMb: number[];
  caret: number[];
}

/** The web process's proportional and resident memory, in MB. */
function memoryOf(programPid: number): { pss: number; rss: number } {
  let pss = 0;
  let rss = 0;
  for (const pid of processesBelow(programPid, 'WebKitWebProcess')) {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
    rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
  }
  return { pss, rss };
}

const WHEN = `
  window.__marks = {};
  window.__when = (name, holds) => {
    // Read once the frame has been laid out and painted, as the teacher sees it.
    const afterFrame = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));
    const check = () => {
      if (holds()) window.__marks[name] = performance.timeOrigin + performance.now();
      else afterFrame(check);
    };
    afterFrame(check);
  };
  window.__inWindow = (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
  };`;

async function oneStart(binary: string, home: string, f: Figures) {
  const s: Session = await startProgram({
    binary,
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  try {
    await s.waitFor(`return document.querySelectorAll('.kx-history-table tbody tr').length >= 1`);
    const pid = s.programPid();
    await sleep(500);
    const t0 = await s.execute<number>(
      `${WHEN}
       const plan = () => document.querySelectorAll('.kx-lp-scroll .kx-doc').length >= ${FIELDS};
       __when('shown', () => plan() &&
         ![...document.querySelectorAll('.kx-math-pending')].some(__inWindow));
       __when('drawn', () => plan() && !document.querySelector('.kx-math-pending'));
       location.hash = arguments[0];
       return performance.timeOrigin + performance.now();`,
      [`#/giao-an/${DRAFT_ID}`],
    );
    const marks = await s.waitFor<{ shown: number; drawn: number }>(
      'const m = window.__marks; return m.shown && m.drawn && m;',
      300_000,
    );
    f.shown.push(marks.shown - t0);
    f.drawn.push(marks.drawn - t0);
    await sleep(3000);
    const { formulas, inside, all } = await s.execute<{
      formulas: number;
      inside: number;
      all: number;
    }>(
      `const maths = document.querySelectorAll('.kx-math');
       let inside = 0;
       for (const m of maths) inside += m.getElementsByTagName('*').length;
       return { formulas: maths.length, inside, all: document.getElementsByTagName('*').length };`,
    );
    f.perFormula.push(formulas > 0 ? inside / formulas : 0);
    f.elements.push(all);
    const memory = memoryOf(pid);
    f.pssMb.push(memory.pss);
    f.rssMb.push(memory.rss);

    // The activity holding most formulas, its editors opened as a teacher's click does.
    const clicked = await s.execute<number>(
      `${WHEN}
       const key = ['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'].map((k) =>
         [k, document.querySelectorAll('[aria-labelledby="activity-' + k + '"] .kx-math').length])
         .sort((a, b) => b[1] - a[1])[0][0];
       const activity = document.querySelector('[aria-labelledby="activity-' + key + '"]');
       const button = [...activity.querySelectorAll('.kx-activity__tools button')]
         .find((b) => b.textContent.trim() === 'Sửa trực tiếp');
       button.scrollIntoView({ block: 'center' });
       __when('caret', () => document.activeElement?.isContentEditable &&
         activity.contains(document.activeElement));
       const at = performance.timeOrigin + performance.now();
       button.click();
       return at;`,
    );
    const caret = await s.waitFor<number>('return window.__marks.caret', 300_000);
    f.caret.push(caret - clicked);
  } finally {
    await s.close().catch(() => {});
  }
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs: number[], digits = 0) =>
  `${median(xs).toFixed(digits)} (${Math.min(...xs).toFixed(digits)}–${Math.max(...xs).toFixed(digits)})`;

test.runIf(existsSync(PROGRAM) && !!process.env.DISPLAY)(
  'a plan of wide formulas opened and edited in the program: elements, memory and time',
  { timeout: 4 * 3_600_000 },
  async () => {
    const root = mkdtempSync(join(tmpdir(), 'mentaro-wide-'));
    const homes = new Map<string, string>();
    for (const plan of PLANS) {
      const draft = await formulaDraft(DRAFT_ID, FORMULAS, plan.formulas, plan.shapes);
      const home = join(root, plan.name);
      mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
      writeFileSync(
        join(home, 'vn.norvane.mentaro', 'settings.json'),
        signedInSettings({ lessonPlanDrafts: [draft], examDrafts: [] }),
      );
      homes.set(plan.name, home);
    }
    const figures = new Map<string, Figures>();
    const loads: number[] = [];
    try {
      for (let run = 0; run < RUNS; run++) {
        for (const plan of PLANS) {
          for (const { label, path } of PROGRAMS) {
            const key = `${label}|${plan.name}`;
            if (!figures.has(key)) {
              figures.set(key, {
                shown: [],
                drawn: [],
                perFormula: [],
                elements: [],
                pssMb: [],
                rssMb: [],
                caret: [],
              });
            }
            loads.push(loadavg()[0]);
            await oneStart(path, homes.get(plan.name)!, figures.get(key)!);
          }
        }
      }
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
    const rows = [...figures].map(([key, f]) => {
      const [label, plan] = key.split('|');
      return `| ${label} | ${plan} | ${spread(f.shown)} | ${spread(f.drawn)} | ${spread(f.perFormula)} | ${spread(f.elements)} | ${spread(f.pssMb)} | ${spread(f.rssMb)} | ${spread(f.caret)} |`;
    });
    console.log(
      [
        `${FORMULAS} formulas, ${RUNS} runs, load average ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}; medians (min–max), ms and MB`,
        '| build | formulas | first screen | all drawn | elements a formula | elements of the page | web process PSS | RSS | click to caret |',
        '| --- | --- | --- | --- | --- | --- | --- | --- | --- |',
        ...rows,
      ].join('\n'),
    );
  },
);
