// Run: xvfb-run -a -s "-screen 0 1920x1080x24" \
//        npx vitest run --config bench/vitest.bench.config.ts bench/save-keypress.bench.ts
//
// A teacher's Ctrl+S in the real program with a history of 200 drafts (made by the page's
// own save code: half full lesson plans with formulas, half 60-question exams). Per start
// the newest stored exam (60 questions) and the newest lesson plan are opened in the window;
// each gets SAVES rounds (5) of: a hand edit (a question or an activity opened with "Sửa",
// text typed, "Xong"), then Ctrl+S pressed through XTEST, timed from the key press to the
// settings file's temporary file (the write begins) and to its rename over the file (the
// save is on disk), seen through inotify (build/bench/key_to_file). During each save, from
// the key press to 400 ms after the rename:
//  - the page thread's longest task, seen from the page: the longest gap in a chain of
//    zero-delay timers (what a task and the rendering after it hold back);
//  - the page thread's longest busy stretch, seen from outside: the web process's main
//    thread's state from /proc every 2 ms (running or waiting for a CPU, never asleep);
//  - the page thread's run time (CPU) in that span: what a loaded machine moves least;
//  - the page's own marks: the key event, and the store's write command sent (list_put).
// The window is given the keyboard once before (a window taking the focus redraws).
// Before the saves of each start, a deliberate 300 ms spin in the page is read by both
// samplers: they see long tasks. Prints medians and ranges; asserts nothing about timing.
// Environment: RUNS (3 starts), SAVES (5), HISTORY_SIZE (200), PROGRAMS
// ("label=binary,…": several builds interleaved).
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { TIMER_CHAIN } from './page-probe';
import { run } from './run-tool';
import { PROGRAM, startProgram, type Session } from '../e2e/webdriver';
import { busySampler, processesBelow, runMs } from './busy-thread';
import { makeDrafts, signedInSettings } from './history-size-workload';
import { clickButton, typeInto } from '../e2e/window-actions';

const KEY_TO_FILE = fileURLToPath(new URL('../build/bench/key_to_file', import.meta.url));
const RUNS = Number(process.env.RUNS ?? 3);
const SAVES = Number(process.env.SAVES ?? 5);
const HISTORY_SIZE = Number(process.env.HISTORY_SIZE ?? 200);
const PROGRAMS = (process.env.PROGRAMS ?? `program=${PROGRAM}`).split(',').map((entry) => {
  const [label, path] = entry.split('=');
  return { label, path };
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The page's side: a chain of zero-delay timers whose longest gap is the longest task, and
// marks of the key event and of the store's write command.
const PROBE = `
if (!window.__saveProbe) {
  const p = (window.__saveProbe = { running: false, longest: 0, marks: {} });
${TIMER_CHAIN}
  p.stop = () => {
    p.running = false;
    return { longest: p.longest, marks: p.marks };
  };
  window.addEventListener('keydown', (e) => {
    if (p.running && e.ctrlKey && e.key.toLowerCase() === 's') p.marks.key ??= performance.now();
  }, true);
  // The write command: the channel is looked up on every call, so it can be watched here.
  // The engine's objects are held, or a collection would drop them with the watcher.
  const handlers = window.webkit?.messageHandlers;
  p.held = [window.webkit, handlers];
  const channel = handlers?.mentaro;
  if (channel) {
    const post = channel.postMessage.bind(channel);
    const watched = {
      postMessage(message) {
        if (p.running && typeof message === 'string' && message.includes('"plugin:store|list_put"')) {
          p.marks.sent ??= performance.now();
        }
        return post(message);
      },
    };
    Object.defineProperty(handlers, 'mentaro', { value: watched, configurable: true });
  }
}`;

interface SaveFigures {
  created: number;
  renamed: number;
  pageLongest: number;
  threadBusiest: number;
  /** The page thread's run time from the key press to 400 ms after the rename. */
  threadCpu: number;
  /** Key event in the page to the write command sent, page clock. */
  keyToSent: number | null;
}

type Kind = 'exam' | 'lesson-plan';

interface Figures {
  spinPage: number[];
  spinThread: number[];
  saves: Record<Kind, SaveFigures[]>;
  failures: string[];
}

const statusIs = (s: Session, text: string) =>
  s.waitFor(
    `return [...document.querySelectorAll('[role="toolbar"] [role="status"], .kx-lp-status__save')]
       .some((e) => e.textContent === ${JSON.stringify(text)})`,
    30_000,
  );

/** A hand edit of the page shown: one field opened with "Sửa", text typed, "Xong". */
async function edit(s: Session, kind: Kind, round: number): Promise<void> {
  const text = ` Ghi chú ${round + 1}.`;
  if (kind === 'exam') {
    const card = `document.querySelector('article[aria-label="Phần I – Câu ${(round % 5) + 1}"]')`;
    await clickButton(s, 'Sửa', card);
    await typeInto(s, `${card}.querySelector('[role="textbox"][aria-label="Đề"]')`, text);
    await clickButton(s, 'Xong', card);
  } else {
    const activity = `document.querySelector('[aria-labelledby="activity-luyen_tap"]')`;
    await clickButton(s, 'Sửa trực tiếp', activity);
    await typeInto(
      s,
      `${activity}.querySelector('[aria-label="a) Mục tiêu"][contenteditable]')`,
      text,
    );
    await clickButton(s, 'Xong', activity);
  }
  await statusIs(s, 'Có thay đổi chưa lưu');
}

/** Ctrl+S through XTEST; gives the key_to_file figures. */
async function pressCtrlS(pid: number, dir: string): Promise<{ created: number; renamed: number }> {
  const out = await run(KEY_TO_FILE, ['--pid', String(pid), '--dir', dir]);
  const m = /created (-?[\d.]+) renamed (-?[\d.]+)/.exec(out);
  if (!m) throw new Error(`key_to_file: ${out}`);
  return { created: Number(m[1]), renamed: Number(m[2]) };
}

/** Samples every web process's main thread; gives the busiest stretch and their run time. */
function pageThreadSampler(programPid: number) {
  const pids = processesBelow(programPid, 'WebKitWebProcess');
  const samplers = pids.map((pid) => busySampler(pid));
  const ran = () => pids.reduce((sum, pid) => sum + runMs(pid), 0);
  const start = ran();
  return {
    stop: () => ({
      busiest: Math.max(0, ...samplers.map((x) => x.stop())),
      cpu: ran() - start,
    }),
  };
}

async function oneStart(binary: string, home: string, ids: Record<Kind, string>, f: Figures) {
  const s = await startProgram({
    binary,
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  const dir = join(home, 'vn.norvane.mentaro');
  try {
    await s.waitFor(
      `return document.querySelectorAll('.kx-history-table tbody tr').length >= ${HISTORY_SIZE}`,
      120_000,
    );
    const pid = s.programPid();
    await s.execute(PROBE);
    // The window takes the keyboard once, as a teacher's window has it before Ctrl+S.
    await run(KEY_TO_FILE, ['--pid', String(pid), '--focus-only']);

    // The samplers see a long task: a deliberate 300 ms spin.
    await sleep(500);
    const thread = pageThreadSampler(pid);
    await s.execute(`window.__saveProbe.start();
      setTimeout(() => { const t = performance.now(); while (performance.now() - t < 300); }, 20);`);
    await sleep(600);
    f.spinPage.push(
      (await s.execute<{ longest: number }>('return window.__saveProbe.stop()')).longest,
    );
    f.spinThread.push(thread.stop().busiest);

    for (const kind of ['exam', 'lesson-plan'] as const) {
      const route = kind === 'exam' ? 'de-kiem-tra' : 'giao-an';
      await s.execute(`location.hash = arguments[0]`, [`#/${route}/${ids[kind]}`]);
      await s.waitFor(
        `return [...document.querySelectorAll('[role="toolbar"] button')].some((b) => b.textContent === 'Lưu nháp' && !b.disabled)` +
          (kind === 'exam' ? ` && document.querySelectorAll('article.kx-qcard').length >= 60` : ''),
        60_000,
      );
      await sleep(1500);
      for (let round = 0; round < SAVES; round++) {
        await edit(s, kind, round);
        await sleep(700);
        await s.execute('window.__saveProbe.start()');
        const sampler = pageThreadSampler(pid);
        const disk = await pressCtrlS(pid, dir);
        await sleep(400);
        const { busiest, cpu } = sampler.stop();
        const probe = await s.execute<{ longest: number; marks: { key?: number; sent?: number } }>(
          'return window.__saveProbe.stop()',
        );
        await statusIs(s, 'Đã lưu nháp.');
        const { key, sent } = probe.marks;
        f.saves[kind].push({
          ...disk,
          pageLongest: probe.longest,
          threadBusiest: busiest,
          threadCpu: cpu,
          keyToSent: key !== undefined && sent !== undefined ? sent - key : null,
        });
      }
    }
  } finally {
    await s.close().catch(() => {});
  }
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor(s.length / 2)];
};
const spread = (xs: number[]) =>
  xs.length === 0
    ? '—'
    : `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;

test.runIf(existsSync(PROGRAM) && existsSync(KEY_TO_FILE) && !!process.env.DISPLAY)(
  'Ctrl+S to the settings file on disk, with a history of drafts',
  { timeout: 3_600_000 },
  async () => {
    const work = mkdtempSync(join(tmpdir(), 'mentaro-save-keypress-'));
    try {
      const drafts = await makeDrafts(HISTORY_SIZE);
      const newest = (list: unknown[]) => (list[0] as { id: string }).id;
      const ids: Record<Kind, string> = {
        exam: newest(drafts.examDrafts),
        'lesson-plan': newest(drafts.lessonPlanDrafts),
      };
      const fixture = join(work, 'settings.json');
      writeFileSync(fixture, signedInSettings(drafts));
      const figures = new Map<string, Figures>();
      for (const p of PROGRAMS) {
        figures.set(p.label, {
          spinPage: [],
          spinThread: [],
          saves: { exam: [], 'lesson-plan': [] },
          failures: [],
        });
      }
      for (let round = 0; round < RUNS; round++) {
        const order = PROGRAMS.map((_, i) => PROGRAMS[(i + round) % PROGRAMS.length]);
        for (const { label, path } of order) {
          const home = join(work, `home-${round}-${label}`);
          mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
          cpSync(fixture, join(home, 'vn.norvane.mentaro', 'settings.json'));
          const f = figures.get(label)!;
          try {
            await oneStart(path, home, ids, f);
          } catch (e) {
            f.failures.push(String(e).slice(0, 300));
            console.log(`${label}, round ${round + 1}: failed: ${String(e).slice(0, 300)}`);
          } finally {
            rmSync(home, { recursive: true, force: true });
          }
        }
      }
      const lines = [
        `Ctrl+S with ${HISTORY_SIZE} stored drafts, real program, ${RUNS} interleaved starts × ${SAVES} saves (median (min–max), ms):`,
        '| build | page | key → write begins | key → file renamed | key → write command (page) | longest page task, page timers | page thread busiest, /proc | page thread CPU in the save | 300 ms spin read as (page / /proc) |',
        '|---|---|---|---|---|---|---|---|---|',
      ];
      for (const { label } of PROGRAMS) {
        const f = figures.get(label)!;
        for (const kind of ['lesson-plan', 'exam'] as const) {
          const saves = f.saves[kind];
          const sent = saves.flatMap((x) => (x.keyToSent === null ? [] : [x.keyToSent]));
          lines.push(
            `| ${label} | ${kind} | ${spread(saves.map((x) => x.created))} | ${spread(saves.map((x) => x.renamed))} | ` +
              `${spread(sent)} | ${spread(saves.map((x) => x.pageLongest))} | ${spread(saves.map((x) => x.threadBusiest))} | ` +
              `${spread(saves.map((x) => x.threadCpu))} | ` +
              `${spread(f.spinPage)} / ${spread(f.spinThread)} |`,
          );
        }
        if (f.failures.length > 0) lines.push(`${label}: ${f.failures.length} start(s) failed`);
      }
      console.log(lines.join('\n'));
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  },
);
