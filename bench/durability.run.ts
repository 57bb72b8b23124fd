// See bench/durability.sh. One settings folder for the whole run; each round starts the
// program on it, lets the page write, and kills the program at a random moment.
import { expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, type Session, type StartOptions } from '../e2e/webdriver';
import { makeDrafts } from './history-size-workload';

const KILLS = Number(process.env.KILLS ?? 200);
const MAX_DELAY_MS = Number(process.env.MAX_DELAY_MS ?? 1500);
// A teacher's stored history beside the writes (made by the page's save code), which every
// kill must leave whole: DRAFTS=200 is a school year, about 20 MB.
const DRAFTS = Number(process.env.DRAFTS ?? 0);
const PLANS = 'acct:demo:lessonPlanDrafts';
const EXAMS = 'acct:demo:examDrafts';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A start that does not get its window within `ms` fails the run, saying how it ended. */
async function startWithin(ms: number, options: StartOptions): Promise<Session> {
  const before = new Set(readdirSync(tmpdir()).filter((n) => n.startsWith('mentaro-exit-')));
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      const runs = readdirSync(tmpdir()).filter(
        (n) => n.startsWith('mentaro-exit-') && !before.has(n),
      );
      const ended = runs.map((n) => {
        try {
          return `exit status ${readFileSync(join(tmpdir(), n, 'status'), 'utf8')}`;
        } catch {
          return 'still running or never started';
        }
      });
      reject(new Error(`the program did not start within ${ms} ms: ${ended.join(', ')}`));
    }, ms);
  });
  try {
    return await Promise.race([startProgram(options), late]);
  } finally {
    clearTimeout(timer);
  }
}

interface Counts {
  kills: number;
  unparsable: number;
  lostAcknowledged: number;
  writesAcknowledged: number;
  aheadOfAcknowledged: number; // the file held a write the page had not seen answered yet
  tempFilesAfterKill: number;
  tempFilesAfterStart: number;
  roundsWithoutAck: number;
  roundsWithDraftsMissing: number;
}

test('settings survive SIGKILL at random moments', async () => {
  const home = mkdtempSync(join(tmpdir(), 'mentaro-durability-'));
  const dir = join(home, 'vn.norvane.mentaro');
  const file = join(dir, 'settings.json');
  const temps = () => readdirSync(dir).filter((n) => /^\.settings\.json\.[A-Za-z0-9]{6}$/.test(n));
  const counts: Counts = {
    kills: 0,
    unparsable: 0,
    lostAcknowledged: 0,
    writesAcknowledged: 0,
    aheadOfAcknowledged: 0,
    tempFilesAfterKill: 0,
    tempFilesAfterStart: 0,
    roundsWithoutAck: 0,
    roundsWithDraftsMissing: 0,
  };
  let acknowledged = 0;
  if (DRAFTS > 0) {
    const { lessonPlanDrafts, examDrafts } = await makeDrafts(DRAFTS);
    mkdirSync(dir, { recursive: true });
    writeFileSync(file, JSON.stringify({ [PLANS]: lessonPlanDrafts, [EXAMS]: examDrafts }));
  }
  try {
    for (let round = 0; round < KILLS; round++) {
      const s = await startWithin(60_000, {
        env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
        recordExit: true,
      });
      try {
        await s.waitFor('return !!window.webkit?.messageHandlers?.mentaro', 30_000);
        const pid = s.programPid();
        counts.tempFilesAfterStart += temps().length;
        // The page's loop: each write is a set and a save (with drafts stored: a draft put
        // into the lesson-plan list, as a draft save does); `__acked` is the last answered.
        await s.execute(
          `const [from, drafts] = arguments;
           const channel = window.webkit.messageHandlers.mentaro;
           const call = (cmd, args) => channel.postMessage(JSON.stringify({ cmd, args }));
           const pad = 'x'.repeat(64 * 1024);
           window.__acked = from;
           call('plugin:store|load', { path: 'settings.json' }).then(async (rid) => {
             for (let n = from + 1; ; n++) {
               if (drafts) {
                 const entry = { id: 'durability', n, pad };
                 await call('plugin:store|list_put', { rid, key: '${PLANS}', entry });
               } else {
                 await call('plugin:store|set', { rid, key: 'durability', value: { n, pad } });
               }
               await call('plugin:store|save', { rid });
               window.__acked = n;
             }
           });`,
          [acknowledged, DRAFTS > 0],
        );
        await sleep(Math.random() * MAX_DELAY_MS);
        // What the page has seen answered, read just before the kill.
        const seen = await s.execute<number>('return window.__acked');
        process.kill(pid, 'SIGKILL');
        counts.kills++;
        if (seen === acknowledged) counts.roundsWithoutAck++;
        counts.writesAcknowledged += seen - acknowledged;
        acknowledged = seen;
        await sleep(100);
        counts.tempFilesAfterKill += temps().length;
        let n = -1;
        try {
          const parsed = JSON.parse(readFileSync(file, 'utf8')) as {
            durability?: { n: number };
            [PLANS]?: { id?: string; n?: number }[];
            [EXAMS]?: unknown[];
          };
          const plans = parsed[PLANS] ?? [];
          const written = plans.filter((d) => d.id === 'durability');
          n = DRAFTS > 0 ? (written[0]?.n ?? 0) : (parsed.durability?.n ?? 0);
          // Every stored draft is still there, and the written one is the newest, once.
          const drafts = plans.length - written.length + (parsed[EXAMS]?.length ?? 0);
          const misplaced = written.length > 1 || (written.length === 1 && plans[0] !== written[0]);
          if (drafts !== DRAFTS || misplaced) counts.roundsWithDraftsMissing++;
        } catch {
          counts.unparsable++;
        }
        if (n >= 0 && n < acknowledged) counts.lostAcknowledged++;
        if (n > acknowledged) counts.aheadOfAcknowledged++;
        // The next round goes on from what the file holds.
        if (n > acknowledged) acknowledged = n;
      } finally {
        await s.close();
      }
      if ((round + 1) % 20 === 0) console.log(`after ${round + 1} kills:`, JSON.stringify(counts));
    }
  } finally {
    console.log('durability run:', JSON.stringify(counts, null, 2));
    // The engine's helpers of the last killed program may still be writing their caches.
    await sleep(1000);
    rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 500 });
  }
  expect(counts.unparsable).toBe(0);
  expect(counts.lostAcknowledged).toBe(0);
  expect(counts.roundsWithDraftsMissing).toBe(0);
});
