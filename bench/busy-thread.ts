// A thread's longest busy stretch, watched from outside through /proc: shared by the
// benchmarks of the real program.
import { readdirSync, readFileSync } from 'node:fs';

/** Whether the thread is running or waiting for a CPU (not asleep in its event loop). */
function threadRunnable(file: string): boolean {
  const stat = readFileSync(file, 'utf8');
  return stat[stat.lastIndexOf(')') + 2] === 'R';
}

/** The shortest busy stretch a sampler lists. */
export const STRETCH_MS = 50;

/**
 * Samples the state of the thread `tid` of `pid` (its main thread by default) every 2 ms;
 * `stop` gives the longest stretch, in ms, through which it never went back to sleep: the
 * longest task it ran, the time it waited for a CPU on a loaded machine included. (Its run
 * time from /proc is no measure of this: the kernel brings it up to date only every few ms.)
 */
export function busySampler(pid: number, tid = pid) {
  const file = `/proc/${pid}/task/${tid}/stat`;
  let since: number | null = null;
  let longest = 0;
  /** Stretches of at least STRETCH_MS: [start on this process's clock, length], in ms. */
  const stretches: [number, number][] = [];
  const timer = setInterval(() => {
    const now = performance.now();
    let busy: boolean;
    try {
      busy = threadRunnable(file);
    } catch {
      busy = false; // the thread has ended
    }
    if (busy) {
      since ??= now;
      longest = Math.max(longest, now - since);
    } else {
      if (since !== null && now - since >= STRETCH_MS) stretches.push([since, now - since]);
      since = null;
    }
  }, 2);
  return {
    stop() {
      clearInterval(timer);
      return longest;
    },
    /** The stretches of at least STRETCH_MS seen so far (the one running not included). */
    stretches: () => [...stretches],
  };
}

/** The run time of the main thread of `pid` so far, in ms. */
export function runMs(pid: number): number {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  } catch {
    return 0; // ended
  }
}

function parentOf(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

/** The processes below `root` whose command name is `comm` (as /proc shortens it). */
export function processesBelow(root: number, comm: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== comm.slice(0, 15)) continue;
      for (let p = Number(entry); p > 1; p = parentOf(p)) {
        if (p === root) {
          found.push(Number(entry));
          break;
        }
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}
