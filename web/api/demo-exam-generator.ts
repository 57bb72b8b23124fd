// Offline exam questions: numbers drawn from a hash of the slot key and variant, so a slot
// always gets the same question for the same variant.
import { sleep as defaultSleep } from '../core/abort';
import type { ExamQuestionRequest, Question } from '../exam/question-records';
import { parseMarkdownLite } from '../richdoc/markup';
import { demoWait, type Sleep } from './demo-wait';
import { fnv1a } from './fnv1a';
import type { ExamQuestionGenerator } from './generators';

export interface DemoExamSettings {
  delay?: number;
  sleep?: Sleep;
}

const mod = (a: number, m: number) => ((a % m) + m) % m;

/** The demo question for a slot and variant, without the wait. */
export function demoQuestion(request: ExamQuestionRequest, variant: number): Question {
  const { slot } = request;
  const h = fnv1a(`${slot.key}#${variant}`);
  const n = mod(h, 4) + 1 + mod(variant, 3);
  const sq3 = 3 * n * n;
  const md = parseMarkdownLite;

  if (slot.part === 'p1') {
    let stem: string;
    let correct: string;
    let distractors: string[];
    let solution: string;
    if (slot.levels[0] === 'biet') {
      stem = `Cho hàm số $y = x^3 - ${sq3}x$. Hàm số đạt cực đại tại điểm nào sau đây?`;
      correct = `$x = -${n}$`;
      distractors = [`$x = ${n}$`, '$x = 0$', `$x = ${sq3}$`];
      solution = `Ta có $y' = 3x^2 - ${sq3}$, $y' = 0 \\Leftrightarrow x = \\pm ${n}$. Hàm số đạt cực đại tại $x = -${n}$.`;
    } else if (slot.levels[0] === 'hieu') {
      const nn = n * n;
      stem = `Giá trị lớn nhất của hàm số $y = -x^2 + ${2 * n}x$ trên $\\mathbb{R}$ bằng`;
      correct = `$${nn}$`;
      distractors = [`$${nn + 1}$`, `$${nn + 2}$`, `$${-nn}$`];
      solution = `Hàm số bậc hai có hệ số $a < 0$ đạt giá trị lớn nhất tại $x = ${n}$, bằng $${nn}$.`;
    } else {
      stem = `Một vật chuyển động theo phương trình $s(t) = -t^3 + ${3 * n}t^2$ (mét). Vận tốc của vật lớn nhất tại thời điểm nào?`;
      correct = `$t = ${n}$ giây`;
      distractors = [`$t = ${2 * n}$ giây`, `$t = ${3 * n}$ giây`, `$t = ${4 * n}$ giây`];
      solution = `Vận tốc $v(t) = s'(t) = -3t^2 + ${6 * n}t$ lớn nhất tại $t = ${n}$ giây.`;
    }
    const p = mod(slot.number - 1 + variant, 4);
    const options = [...distractors];
    options.splice(p, 0, correct);
    return {
      kind: 'mcq',
      stem: md(stem),
      options: options.map(md),
      answer: p,
      solution: md(solution),
    };
  }

  if (slot.part === 'p2') {
    const odd = mod(slot.number + variant, 2) === 1;
    const m = 2 * n * n * n + 1;
    const statements: [string, boolean][] = [
      [`$f'(x) = 3x^2 - ${sq3}$.`, true],
      [
        odd
          ? `Hàm số nghịch biến trên khoảng $(-${n}; ${n})$.`
          : `Hàm số đồng biến trên khoảng $(-${n}; ${n})$.`,
        odd,
      ],
      [odd ? `Hàm số đạt cực tiểu tại $x = ${-n}$.` : `Hàm số đạt cực tiểu tại $x = ${n}$.`, !odd],
      [
        odd
          ? `Giá trị cực đại của hàm số bằng $${m}$.`
          : `Giá trị cực đại của hàm số bằng $${m + 2}$.`,
        odd,
      ],
    ];
    return {
      kind: 'tf',
      lead: md(`Cho hàm số $f(x) = x^3 - ${sq3}x + 1$.`),
      items: statements.map(([text, answer]) => ({ text: md(text), answer })),
      solution: md(
        `$f'(x) = 0 \\Leftrightarrow x = \\pm ${n}$; hàm số nghịch biến trên $(-${n}; ${n})$, cực đại $f(-${n}) = ${m}$, cực tiểu tại $x = ${n}$.`,
      ),
    };
  }

  const c = mod(h >>> 3, 40) + 1;
  return {
    kind: 'short',
    stem: md(
      `Cho hàm số $y = x^3 - ${sq3}x + ${c}$. Tính tổng giá trị cực đại và giá trị cực tiểu của hàm số.`,
    ),
    answer: String(2 * c),
    solution: md(
      `Hai điểm cực trị $x = \\pm ${n}$ đối xứng qua $O$ nên tổng hai giá trị cực trị bằng $2 \\cdot ${c} = ${2 * c}$.`,
    ),
  };
}

export function createDemoExamGenerator(settings: DemoExamSettings = {}): ExamQuestionGenerator {
  const delay = settings.delay ?? 400;
  const sleep = settings.sleep ?? defaultSleep;
  return {
    async generate(request, variant, signal) {
      await demoWait(delay, sleep, signal);
      return demoQuestion(request, variant);
    },
  };
}
