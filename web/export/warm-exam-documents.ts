// A small exam built as the paper and as the answer key while the exam page is idle: the
// paper's option tables and the key's answer grids, scoring table and worked solutions are
// code of their own that the writer's small builds never run.
import type { Question, QuestionCard, QuestionSlot } from '../exam/question-records';
import type { ExamPart } from '../exam/levels';
import { parseMarkdownLite as md } from '../richdoc/markup';
import { buildAnswerKeyDocx, buildExamPaperDocx, type PaperDocInput } from './exam-paper-documents';

const math = (latex: string) => md(`$${latex}$`);

function sampleExam(): PaperDocInput {
  const stem = md('Cho hàm số $y = x^3 - 3x + 1$. Chọn khẳng định đúng.');
  const solution = md("Ta có $y' = 3x^2 - 3$, suy ra $x = \\pm 1$");
  const contents: Array<[ExamPart, Question]> = [
    // Short options sit four to a row, options with fractions two.
    ['p1', { kind: 'mcq', stem, options: ['1', '2', '3', '4'].map(math), answer: 0, solution }],
    [
      'p1',
      {
        kind: 'mcq',
        stem,
        options: ['\\frac{1}{2}', '\\sqrt{3}', '\\int_0^1 x\\,dx', '\\lim_{x \\to 0} x'].map(math),
        answer: 2,
        solution,
      },
    ],
    [
      'p2',
      {
        kind: 'tf',
        lead: stem,
        items: [0, 1, 2, 3].map((i) => ({ text: math(`f(${i}) = ${i * i}`), answer: i % 2 === 0 })),
        solution,
      },
    ],
    ['p3', { kind: 'short', stem, answer: '2,5', solution }],
  ];
  const slots: QuestionSlot[] = [];
  const questions: Record<string, QuestionCard> = {};
  contents.forEach(([part, content], i) => {
    const key = `${part}·warm·${i}`;
    const number = slots.filter((s) => s.part === part).length + 1;
    slots.push({
      part,
      lessonId: 'warm',
      lessonTitle: 'warm',
      key,
      levels: ['biet'],
      yccdCodes: [''],
      number,
    });
    questions[key] = { variant: 0, edited: false, content };
  });
  const part = (n: number) => ({ questions: n, points: n });
  return {
    setup: { examType: 'giua-ky-1', duration: 45, grade: 12, subject: 'Toan' },
    teacher: { schoolName: 'Trường', educationDept: 'Sở' },
    structure: { p1: part(2), p2: part(1), p3: part(1) },
    slots,
    questions,
  };
}

let sample: PaperDocInput | undefined;

/** Builds the small exam's paper; gives the number of formulas that did not convert. */
export async function warmExamPaper(): Promise<number> {
  return (await buildExamPaperDocx((sample ??= sampleExam()))).formulaFailures;
}

/** Builds the small exam's answer key; gives the number of formulas that did not convert. */
export async function warmAnswerKey(): Promise<number> {
  return (await buildAnswerKeyDocx((sample ??= sampleExam()))).formulaFailures;
}
