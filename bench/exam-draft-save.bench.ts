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
import { demoQuestion } from '../web/api/demo-exam-generator';
import { randomIds } from '../web/core/ids';
import { createLogger } from '../web/core/logger';
import { scopedStorage } from '../web/core/storage/scoped-storage';
import { createStoreFileAdapter } from '../web/core/storage/store-file-adapter';
import { createExamDraftRepository, saveExamDraft } from '../web/exam/exam-drafts';
import { examSlots, useExamStore } from '../web/exam/exam-store';
import { emptyLessonCells, lessonsForSetup, type LessonCells } from '../web/exam/matrix';
import type { Question } from '../web/exam/question-records';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { DEFAULT_RATIO, type ExamStructure } from '../web/exam/structure';
import { installStorePluginStandIn } from './store-plugin-standin';

const SETUP = {
  examType: 'cuoi-ky-1',
  duration: 90,
  grade: 12,
  bookSeries: 'KNTT',
  subject: 'Toan',
};
const STRUCTURE: ExamStructure = {
  p1: { questions: 36, points: 3.6 },
  p2: { questions: 12, points: 4.8 },
  p3: { questions: 12, points: 1.6 },
};
const ROUNDS = 30;

// A worked solution of the length a teacher keeps, with a formula on every line.
const SOLUTION = [
  "Ta có $y' = 3x^2 - 6x + \\frac{1}{2}$ và $y'' = 6x - 6$.",
  "- Xét $y' = 0 \\Leftrightarrow x = 1 \\pm \\sqrt{\\frac{5}{6}}$.",
  '- Bảng biến thiên cho $\\lim_{x \\to +\\infty} y = +\\infty$.',
  '- Giá trị cực trị: $y\\left(1 - \\sqrt{\\tfrac{5}{6}}\\right) \\approx 2{,}36$.',
  'Vậy đáp án là $\\int_0^{2} (3x^2 - 6x) \\, dx = -4$.',
].join('\n');

/** 36 multiple-choice, 12 true/false and 12 short-answer questions, all with formulas. */
function confirmedExam(): void {
  const ids = lessonsForSetup(SETUP).map((l) => l.id);
  const cells: LessonCells = {};
  ids.forEach((id, i) => {
    const c = emptyLessonCells();
    c.p1.biet = i < 6 ? 4 : 3;
    c.p2.hieu = i < 2 ? 8 : 4;
    c.p3.van_dung = i < 2 ? 2 : 1;
    cells[id] = c;
  });
  const exam = useExamStore.getState();
  exam.reset(SETUP, STRUCTURE, DEFAULT_RATIO);
  exam.setSelected(ids, true, ids);
  useExamStore.getState().setCells(cells);
  useExamStore.getState().setExamSession(randomIds.next());
  useExamStore.getState().lock();
  const state = useExamStore.getState();
  const cards: Record<string, { variant: number; edited: boolean; content: Question }> = {};
  for (const slot of examSlots(state)) {
    const question = demoQuestion({ slot, yccd: [], subject: 'Toan', grade: 12 }, 1);
    cards[slot.key] = {
      variant: 1,
      edited: true,
      content: { ...question, solution: parseMarkdownLite(SOLUTION) },
    };
  }
  useExamStore.getState().setQuestions(cards);
}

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
