// Long formulas as teachers and the service write them, each wider than the page. The page
// draws them within their paragraph and the Word export writes them as equations.

const chain = (n: number, term: (i: number) => string, join = ' + ') =>
  Array.from({ length: n }, (_, i) => term(i + 1)).join(join);

/** A sentence of a physics exercise, 200 characters long. */
export const SENTENCE =
  'Một vật nhỏ khối lượng 20 g dao động điều hòa trên quỹ đạo thẳng dài 10 cm với chu kì 2,5 s; ' +
  'khi vật đi qua vị trí cân bằng theo chiều dương thì tốc độ của vật đạt giá trị cực đại bằng ' +
  'bao nhiêu cm/s?';

/** None of these breaks after a top-level operator; the sentence wraps only as words. */
export const LONG_FORMULAS: readonly [name: string, latex: string][] = [
  ['a 200-character sentence in \\text', `\\text{${SENTENCE}}`],
  ['a 40-term sum under a root', `\\sqrt{${chain(40, (i) => `x_{${i}}^2`)}}`],
  ['a 40-term sum in a group', `d^2 = {${chain(40, (i) => `(x_{${i}} - y_{${i}})^2`)}}`],
  ['a 40-term sum in brackets', `\\left( ${chain(40, (i) => `\\frac{1}{${i}}`)} \\right)^2`],
];

/** An exercise in one sentence of 175 characters, as the service writes it inside \text. */
export const TEXT_SENTENCE =
  'Một vật được ném ngang từ độ cao 125 m so với mặt đất với vận tốc ban đầu 20 m/s; ' +
  'bỏ qua sức cản không khí, hãy tính thời gian rơi, tầm xa và tốc độ của vật ngay khi chạm đất.';

/** These break where text would: the sentence between words, the others after operators. */
export const BREAKING_FORMULAS: readonly [name: string, latex: string][] = [
  ['a 175-character sentence in \\text', `\\text{${TEXT_SENTENCE}}`],
  ['a 40-term sum', `S = ${chain(40, (i) => `\\frac{1}{${i} \\cdot ${i + 1}}`)}`],
  ['a chain of \\cdot factors', `${chain(16, (i) => `(x - ${i})`, ' \\cdot ')} = 0`],
  [
    'a chain of equivalences',
    [
      '\\log_2 (x^2 - 3x + 2) = 1 + \\log_2 (x - 1)',
      '\\log_2 (x^2 - 3x + 2) = \\log_2 (2x - 2)',
      'x^2 - 3x + 2 = 2x - 2',
      'x^2 - 5x + 4 = 0',
      '(x - 1)(x - 4) = 0',
      'x = 4',
    ].join(' \\Leftrightarrow '),
  ],
];
