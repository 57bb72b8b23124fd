// A full exam's questions as the page holds them: 40 multiple-choice, 8 true/false and 12
// short-answer questions with about 400 formulas, without any of the Word builders.
import { parseMarkdownLite as md } from '../web/richdoc/markup';
import type { Question, QuestionCard, QuestionSlot } from '../web/exam/question-records';
import type { ExamPart } from '../web/exam/levels';
import type { PaperDocInput } from '../web/export/exam-paper-documents';
import { FORMULA_SHAPES } from './formula-shapes';

const SHAPES = [
  (i: number) => `y = x^3 - ${3 * i}x + ${i}`,
  ...FORMULA_SHAPES.slice(1),
  (i: number) => `y' = 0 \\Leftrightarrow x = \\pm ${i}`,
  () => `x \\in \\mathbb{R}`,
];
let formulas = 0;
const f = () => `$${SHAPES[formulas % SHAPES.length](formulas++)}$`;

function question(part: ExamPart, n: number): Question {
  if (part === 'p1') {
    return {
      kind: 'mcq',
      stem: md(`Cho hàm số ${f()}. Hàm số đạt cực đại tại điểm nào, biết ${f()}?`),
      options: [f(), f(), f(), f()].map(md),
      answer: n % 4,
      solution: md(`Ta có ${f()}, suy ra ${f()}. Vậy chọn đáp án đúng.`),
    };
  }
  if (part === 'p2') {
    return {
      kind: 'tf',
      lead: md(`Cho hàm số ${f()}.`),
      items: [0, 1, 2, 3].map((i) => ({
        text: md(`Mệnh đề ${i + 1}: ${f()}.`),
        answer: (n + i) % 2 === 0,
      })),
      solution: md(`Xét ${f()} và ${f()}.`),
    };
  }
  return {
    kind: 'short',
    stem: md(`Tính ${f()} khi ${f()}.`),
    answer: String(n),
    solution: md(`Kết quả ${f()}, do ${f()}.`),
  };
}

export function fullExam(): { input: PaperDocInput; formulas: number } {
  formulas = 0;
  const slots: QuestionSlot[] = [];
  const questions: Record<string, QuestionCard> = {};
  const counts: [ExamPart, number][] = [
    ['p1', 40],
    ['p2', 8],
    ['p3', 12],
  ];
  for (const [part, count] of counts) {
    for (let n = 1; n <= count; n++) {
      const slot: QuestionSlot = {
        part,
        lessonId: `L${n % 10}`,
        lessonTitle: `Bài ${n % 10}`,
        key: `${part}·L${n}·biet·1`,
        levels: part === 'p2' ? ['biet', 'biet', 'hieu', 'van_dung'] : ['biet'],
        yccdCodes: part === 'p2' ? ['', '', '', ''] : [''],
        number: n,
      };
      slots.push(slot);
      questions[slot.key] = { variant: 0, edited: false, content: question(part, n) };
    }
  }
  return {
    formulas,
    input: {
      setup: { examType: 'cuoi-ky-1', duration: 90, grade: 12, subject: 'Toan' },
      teacher: { schoolName: 'THPT Chu Văn An', educationDept: 'Hà Nội' },
      structure: {
        p1: { questions: 40, points: 4 },
        p2: { questions: 8, points: 3.6 },
        p3: { questions: 12, points: 2.4 },
      },
      slots,
      questions,
    },
  };
}
