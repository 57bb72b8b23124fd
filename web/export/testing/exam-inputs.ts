// A confirmed grade-12 exam as the documents receive it: chapter I and lesson 6 of the
// catalogue, allocated automatically, every question written by the demo generator.
import { demoQuestion } from '../../api/demo-exam-generator';
import { outcomesFor } from '../../core/education';
import { autoAllocate, lessonsForSetup } from '../../exam/matrix';
import type { QuestionCard } from '../../exam/question-records';
import { buildSlots, questionRequest } from '../../exam/question-slots';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE, type ExamSetup } from '../../exam/structure';
import type { MatrixDocInput } from '../exam-matrix-document';
import type { PaperDocInput } from '../exam-paper-documents';

export const SETUP: ExamSetup = {
  examType: 'giua-ky-1',
  duration: 90,
  grade: 12,
  bookSeries: 'KNTT',
  subject: 'Toan',
};

export function examInputs(setup: ExamSetup = SETUP): {
  matrix: MatrixDocInput;
  paper: PaperDocInput;
} {
  const lessons = lessonsForSetup(setup);
  const scope = lessons.filter((l) => l.chapterId.endsWith('C1') || l.title.startsWith('Bài 6.'));
  const cells = autoAllocate(scope, DEFAULT_STRUCTURE, DEFAULT_RATIO);
  const yccd = outcomesFor(setup);
  const slots = buildSlots(scope, cells, yccd);
  const questions: Record<string, QuestionCard> = {};
  for (const slot of slots) {
    questions[slot.key] = {
      variant: 0,
      edited: false,
      content: demoQuestion({ ...questionRequest(slot, yccd, setup) }, 0),
    };
  }
  return {
    matrix: {
      setup,
      teacher: { schoolName: 'THPT Chu Văn An', department: 'Toán – Tin' },
      scope,
      structure: DEFAULT_STRUCTURE,
      ratio: DEFAULT_RATIO,
      cells,
      yccd,
    },
    paper: {
      setup,
      teacher: { schoolName: 'THPT Chu Văn An', educationDept: 'Hà Nội' },
      structure: DEFAULT_STRUCTURE,
      slots,
      questions,
    },
  };
}
