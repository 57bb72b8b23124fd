// A confirmed 60-question exam full of formulas in the exam store, as a teacher leaves it
// before "Lưu nháp": shared by the exam draft benchmarks.
import { demoQuestion } from '../web/api/demo-exam-generator';
import { randomIds } from '../web/core/ids';
import { examSlots, useExamStore } from '../web/exam/exam-store';
import { emptyLessonCells, lessonsForSetup, type LessonCells } from '../web/exam/matrix';
import type { Question } from '../web/exam/question-records';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { DEFAULT_RATIO, type ExamStructure } from '../web/exam/structure';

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

// A worked solution of the length a teacher keeps, with a formula on every line.
const SOLUTION = [
  "Ta có $y' = 3x^2 - 6x + \\frac{1}{2}$ và $y'' = 6x - 6$.",
  "- Xét $y' = 0 \\Leftrightarrow x = 1 \\pm \\sqrt{\\frac{5}{6}}$.",
  '- Bảng biến thiên cho $\\lim_{x \\to +\\infty} y = +\\infty$.',
  '- Giá trị cực trị: $y\\left(1 - \\sqrt{\\tfrac{5}{6}}\\right) \\approx 2{,}36$.',
  'Vậy đáp án là $\\int_0^{2} (3x^2 - 6x) \\, dx = -4$.',
].join('\n');

/** 36 multiple-choice, 12 true/false and 12 short-answer questions, all with formulas. */
export function confirmedExam(): void {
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
