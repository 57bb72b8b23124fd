// Complete questions of each kind, for the exam tests.
import { parseMarkdownLite as md } from '../../richdoc/markup';
import type { McqQuestion, Question, ShortQuestion, TfQuestion } from '../question-records';

export function mcq(over: Partial<McqQuestion> = {}): McqQuestion {
  return {
    kind: 'mcq',
    stem: md('Cho hàm số $y = x^3 - 3x$. Hàm số đạt cực đại tại điểm nào?'),
    options: ['$x = -1$', '$x = 1$', '$x = 0$', '$x = 3$'].map(md),
    answer: 0,
    solution: md("Ta có $y' = 3x^2 - 3$."),
    ...over,
  };
}

export function tf(over: Partial<TfQuestion> = {}): TfQuestion {
  return {
    kind: 'tf',
    lead: md('Cho hàm số $f(x) = x^3 - 3x + 1$.'),
    items: [
      { text: md("$f'(x) = 3x^2 - 3$."), answer: true },
      { text: md('Hàm số nghịch biến trên $(-1; 1)$.'), answer: true },
      { text: md('Hàm số đạt cực tiểu tại $x = -1$.'), answer: false },
      { text: md('Giá trị cực đại bằng $3$.'), answer: true },
    ],
    solution: md(''),
    ...over,
  };
}

export function short(over: Partial<ShortQuestion> = {}): ShortQuestion {
  return {
    kind: 'short',
    stem: md('Tính tổng giá trị cực đại và cực tiểu của $y = x^3 - 3x + 4$.'),
    answer: '8',
    solution: md('Tổng bằng $8$.'),
    ...over,
  };
}

export function questionFor(part: 'p1' | 'p2' | 'p3'): Question {
  return part === 'p1' ? mcq() : part === 'p2' ? tf() : short();
}
