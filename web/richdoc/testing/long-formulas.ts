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

/** A product of fourteen factors in brackets, each a stretch of its own, on the sheet as in Word. */
export const PRODUCT = `Q = ${chain(14, (i) => `(x + ${i})`, '')}`;

/** A 3×8 matrix: wider than a step cell's editor even at two thirds of its size. */
export const MATRIX = `A = \\begin{pmatrix} ${chain(3, (r) => chain(8, (c) => `${r}0${c}`, ' & '), ' \\\\ ')} \\end{pmatrix}`;

/** A physics exercise in \text whose words carry tone marks, each a stack of its own. */
export const TONED_SENTENCE =
  '\\text{Một ô tô đang chạy với tốc độ 72 km/h thì hãm phanh, chuyển động chậm dần đều và ' +
  'dừng lại sau khi đi thêm được 50 m; tính gia tốc của ô tô và thời gian hãm phanh.}';

/** Too wide for a table cell even drawn smaller: each is stacked into lines inside its root. */
export const STACKING_FORMULAS: readonly [name: string, latex: string][] = [
  [
    'a distance along a curve',
    'd = \\sqrt{(2\\cos t - 1)^2 + (3\\sin t + 2)^2 + (t^2 - 4t + 1)^2 + (e^{t} - 2)^2 + ' +
      '(\\ln(t + 1) - 3)^2 + (t^3 - 2t)^2}',
  ],
  ['a sum of squares', `S = \\sqrt{${chain(10, (i) => `${i}^2`)}}`],
];

/** A 3-D distance: drawn a little smaller in a table cell, still readable, as it is. */
export const DISTANCE_3D = 'AB = \\sqrt{(x_B - x_A)^2 + (y_B - y_A)^2 + (z_B - z_A)^2}';

/** A chain of equivalences a teacher writes in an activity cell, cut into several lines there. */
export const LOG_CHAIN = [
  '\\log_3(x^2 - 4x + 3) = 1 + \\log_3(x - 1)',
  '\\log_3(x^2 - 4x + 3) = \\log_3(3x - 3)',
  'x^2 - 4x + 3 = 3x - 3',
  'x^2 - 7x + 6 = 0',
  'x = 6',
].join(' \\Leftrightarrow ');
