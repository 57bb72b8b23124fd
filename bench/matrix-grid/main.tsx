// The exam page's matrix step over 20 lessons, for the stepper-click measurement in
// bench/matrix-grid.bench.ts. Built and served only by that bench.
import '../../web/core/ui';
import '../../web/exam/exam.css';
import { useLayoutEffect, useMemo } from 'react';
import { createRoot } from 'react-dom/client';
import { useExamStore } from '../../web/exam/exam-store';
import { groupChapters, type ExamView } from '../../web/exam/exam-view';
import { autoAllocate, evaluateMatrix, lessonsForSetup } from '../../web/exam/matrix';
import { MatrixStep } from '../../web/exam/matrix-step';
import { outcomesFor } from '../../web/core/education';
import {
  DEFAULT_RATIO,
  DEFAULT_STRUCTURE,
  parseRatioInput,
  parseStructureInput,
  validateStructure,
} from '../../web/exam/structure';

declare global {
  interface Window {
    __commits: number[];
  }
}

const SETUP = {
  examType: 'giua-ky-1',
  duration: 90,
  grade: 12,
  bookSeries: 'KNTT',
  subject: 'Toan',
};
// Twice the ten lessons of the catalogue, as two runs of chapters with their own ids.
const base = lessonsForSetup(SETUP);
const LESSONS = [
  ...base,
  ...base.map((l) => ({
    ...l,
    id: `${l.id}-b`,
    chapterId: `${l.chapterId}-b`,
    title: l.title.replace('Bài', 'Bài ôn'),
  })),
];
const ORDER = LESSONS.map((l) => l.id);
const CHAPTERS = groupChapters(LESSONS);

const store = useExamStore.getState();
store.reset(SETUP, DEFAULT_STRUCTURE, DEFAULT_RATIO);
useExamStore.getState().setSelected(ORDER, true, ORDER);
useExamStore.getState().setCells(autoAllocate(LESSONS, DEFAULT_STRUCTURE, DEFAULT_RATIO));
window.__commits = [];

function Bench() {
  const selected = useExamStore((s) => s.selected);
  const cells = useExamStore((s) => s.cells);
  const structureInput = useExamStore((s) => s.structureInput);
  const ratioInput = useExamStore((s) => s.ratioInput);
  const view = useMemo<ExamView>(() => {
    const scope = LESSONS.filter((l) => selected.includes(l.id));
    const structure = parseStructureInput(structureInput);
    const ratio = parseRatioInput(ratioInput);
    const validation = validateStructure(structure, ratio);
    return {
      lessons: LESSONS,
      chapters: CHAPTERS,
      scope,
      structure,
      ratio,
      validation,
      evaluation: validation.ok ? evaluateMatrix(scope, structure, ratio, cells) : null,
      outcomes: outcomesFor(SETUP),
    };
  }, [selected, cells, structureInput, ratioInput]);
  // Layout effects run as the commit ends: the moment the click's re-render is done.
  useLayoutEffect(() => {
    window.__commits.push(performance.now());
  });
  return <MatrixStep view={view} grades={[12]} />;
}

createRoot(document.getElementById('root')!).render(<Bench />);
