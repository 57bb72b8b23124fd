// Long formulas as teachers and the service write them: none of them wraps inside, and each is
// wider than the page. The page draws them and the Word export writes them as equations.

const sum = (n: number, term: (i: number) => string) =>
  Array.from({ length: n }, (_, i) => term(i + 1)).join(' + ');

/** A sentence of a physics exercise, 200 characters long. */
export const SENTENCE =
  'Một vật nhỏ khối lượng 20 g dao động điều hòa trên quỹ đạo thẳng dài 10 cm với chu kì 2,5 s; ' +
  'khi vật đi qua vị trí cân bằng theo chiều dương thì tốc độ của vật đạt giá trị cực đại bằng ' +
  'bao nhiêu cm/s?';

export const LONG_FORMULAS: readonly [name: string, latex: string][] = [
  ['a 200-character sentence in \\text', `\\text{${SENTENCE}}`],
  ['a 40-term sum under a root', `\\sqrt{${sum(40, (i) => `x_{${i}}^2`)}}`],
  ['a 40-term sum in a group', `d^2 = {${sum(40, (i) => `(x_{${i}} - y_{${i}})^2`)}}`],
  ['a 40-term sum in brackets', `\\left( ${sum(40, (i) => `\\frac{1}{${i}}`)} \\right)^2`],
];
