// Run: npx vitest run --config bench/vitest.bench.config.ts bench/exam-draft-save.bench.ts
//
// Saving the draft of a confirmed 60-question exam full of formulas, through the draft
// repository and the settings-file adapter, under an account's keys. The program's native
// store is not reachable from here, so the adapter talks to a stand-in of its plug-in
// (bench/store-plugin-standin.ts): messages cross as JSON and every save writes the whole
// file atomically with fsync, in a temp folder. Prints the time from the save being asked
// for to it being on disk, alone and behind 20 earlier drafts (target ≤ 50 ms).
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { test } from 'vitest';
import { randomIds } from '../web/core/ids';
import { createLogger } from '../web/core/logger';
import { scopedStorage } from '../web/core/storage/scoped-storage';
import { createStoreFileAdapter } from '../web/core/storage/store-file-adapter';
import { createExamDraftRepository, saveExamDraft } from '../web/exam/exam-drafts';
import { confirmedExam } from './exam-draft-workload';
import { installStorePluginStandIn } from './store-plugin-standin';
import { useExamStore } from '../web/exam/exam-store';

const ROUNDS = 30;

function stats(times: number[]) {
  const s = [...times].sort((a, b) => a - b);
  return {
    median: s[Math.floor(s.length / 2)],
    p90: s[Math.floor(s.length * 0.9)],
    max: s[s.length - 1],
  };
}

test('saving a 60-question exam draft through the settings-file adapter', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'mentaro-bench-'));
  const plugin = installStorePluginStandIn(dir);
  const lines: string[] = [];
  try {
    const root = await createStoreFileAdapter('settings.json');
    const storage = scopedStorage(root, 'bench-user');
    const logger = createLogger({ requestId: 'bench', sink: () => {} });
    const deps = {
      drafts: createExamDraftRepository(storage, logger),
      clock: { now: () => new Date() },
      ids: randomIds,
      logger,
    };

    for (const earlier of [0, 20]) {
      await root.set('acct:bench-user:examDrafts', []);
      for (let i = 0; i < earlier; i++) {
        confirmedExam();
        const r = await saveExamDraft(deps);
        if (!r?.ok) throw new Error('could not store an earlier draft');
      }
      confirmedExam();
      const times: number[] = [];
      for (let round = 0; round < ROUNDS + 3; round++) {
        useExamStore.getState().goStep(round % 2 === 0 ? 3 : 2);
        useExamStore.getState().setQuestions({ ...useExamStore.getState().questions });
        const t0 = performance.now();
        const result = await saveExamDraft(deps);
        const elapsed = performance.now() - t0;
        if (!result?.ok) throw new Error('save failed');
        if (round >= 3) times.push(elapsed);
      }
      const draftBytes = Buffer.byteLength(
        JSON.stringify(
          (await deps.drafts.list()).find((d) => d.id === useExamStore.getState().draftId),
        ),
      );
      const fileBytes = statSync(join(dir, 'settings.json')).size;
      const { median, p90, max } = stats(times);
      lines.push(
        `${earlier === 0 ? 'alone' : `behind ${earlier} drafts`}: draft ${(draftBytes / 1024).toFixed(0)} KiB, ` +
          `file ${(fileBytes / 1024).toFixed(0)} KiB; median ${median.toFixed(1)} ms, ` +
          `p90 ${p90.toFixed(1)} ms, max ${max.toFixed(1)} ms (target ≤ 50 ms)`,
      );
    }
  } finally {
    plugin.uninstall();
    rmSync(dir, { recursive: true, force: true });
  }
  console.log(
    [
      `Exam draft save, 60 questions with formulas, settings-file adapter on the native store stand-in, ${ROUNDS} saves:`,
      ...lines,
    ].join('\n'),
  );
});
