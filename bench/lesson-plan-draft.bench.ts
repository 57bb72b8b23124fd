// Run: npx vitest run --config bench/vitest.bench.config.ts bench/lesson-plan-draft.bench.ts
// (under xvfb-run, with the program built, for the second figure).
//
// Saving a draft of a full lesson plan (overview + four long activities, about 120
// formulas) through the settings-file adapter, as "Lưu nháp" does: the page's own save code
// (draft built from the plan store, drafts list read, list written, file saved). Target:
// ≤ 20 ms per save. Two runs:
//  1. In Node against a stand-in of the store plug-in that writes the real file with the
//     native plug-in's sync-and-rename.
//  2. In the real program's page against the real plug-in (skipped when the program is not
//     built or no display is available).
// Prints its figures; asserts nothing about timing.
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { PROGRAM, startProgram } from '../e2e/webdriver';
import { measureDraftSaves, type SaveFigures } from './lesson-plan-draft-workload';
import { installStorePluginStandIn } from './store-plugin-standin';
import { programPageBundle } from './program-page-bundle';

const ROUNDS = 40;
const WARMUP = 5;
const HISTORIES = [0, 10];

function stats(xs: number[]): string {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))].toFixed(2);
  return `median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${s[s.length - 1].toFixed(2)} ms`;
}

const kib = (bytes: number) => `${(bytes / 1024).toFixed(0)} KiB`;

function report(where: string, others: number, r: SaveFigures, fileBytes?: number): string {
  return [
    `${where}, ${others} earlier drafts beside it:`,
    `  ${r.formulas} formulas, draft ${kib(r.draftBytes)}, drafts list ${kib(r.listBytes)}` +
      (fileBytes === undefined ? '' : `, settings.json ${kib(fileBytes)}`),
    `  save (${ROUNDS} rounds after ${WARMUP} warm-up): ${stats(r.times)}   target ≤ 20 ms`,
  ].join('\n');
}

test('draft save, page code against the stand-in plug-in', async () => {
  const lines: string[] = [];
  for (const others of HISTORIES) {
    const dir = mkdtempSync(join(tmpdir(), 'mentaro-bench-'));
    const plugin = installStorePluginStandIn(dir);
    try {
      const r = await measureDraftSaves({ rounds: ROUNDS, warmup: WARMUP, others });
      lines.push(report('Stand-in plug-in (Node)', others, r, statSync(plugin.file).size));
    } finally {
      plugin.uninstall();
      rmSync(dir, { recursive: true, force: true });
    }
  }
  console.log(lines.join('\n'));
});

const canRunProgram = existsSync(PROGRAM) && !!process.env.DISPLAY;

test.runIf(canRunProgram)(
  'draft save, in the real program’s page',
  { timeout: 300_000 },
  async () => {
    // The workload as one script, run inside the program's own page.
    const code = await programPageBundle(
      fileURLToPath(new URL('./lesson-plan-draft-workload.ts', import.meta.url)),
      'draftBench',
    );

    const lines: string[] = [];
    for (const others of HISTORIES) {
      const home = mkdtempSync(join(tmpdir(), 'mentaro-bench-home-'));
      const s = await startProgram({ env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home } });
      // One round per script call, so the rounds done before a failure still count.
      const times: number[] = [];
      try {
        await s.waitFor('return document.readyState === "complete"');
        await s.execute(
          `${code}\n window.draftBench = draftBench;
        return draftBench.prepareDraftSaves(arguments[0]);`,
          [others],
        );
        for (let i = 0; i < WARMUP + ROUNDS; i++) {
          const t = await s.execute<number>('return window.draftBench.saveOnce();');
          if (i >= WARMUP) times.push(t);
        }
        const r = await s.execute<SaveFigures>('return window.draftBench.figures(arguments[0]);', [
          times,
        ]);
        const file = join(home, 'vn.norvane.mentaro', 'settings.json');
        lines.push(report('Real program, real plug-in', others, r, statSync(file).size));
      } catch (e) {
        // A crash of the page is a figure too: print it with the rounds done before it.
        const done =
          times.length > 0 ? ` after ${times.length} measured saves (${stats(times)})` : '';
        lines.push(
          `Real program, real plug-in, ${others} earlier drafts: failed${done}: ${String(e).slice(0, 200)}`,
        );
      } finally {
        await s.close().catch(() => {});
        rmSync(home, { recursive: true, force: true });
      }
    }
    console.log(lines.join('\n'));
  },
);
