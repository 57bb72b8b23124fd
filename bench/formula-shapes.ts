// The formula shapes the benchmarks' documents are written with: the n-th formula of a
// document is a shape filled in with n.
export const FORMULA_SHAPES: readonly ((i: number) => string)[] = [
  (i) => `y = x^${(i % 5) + 2} - ${i}x + 1`,
  (i) => `\\frac{${i}}{x + ${i + 1}}`,
  (i) => `\\sqrt{${i}x^2 + 1}`,
  (i) => `\\int_0^{${i}} x^2 \\, dx`,
  (i) => `\\lim_{x \\to ${i}} \\frac{x^2 - ${i * i}}{x - ${i}}`,
  (i) => `f'(x) = ${i}x^2 - ${2 * i}x`,
  (i) => `\\left( -\\infty; ${i} \\right)`,
  (i) => `\\vec{u} = (${i}; ${i + 1}; ${i - 2})`,
];

/**
 * Shapes of formulas as wide as teachers write them, each with a stretch that does not break
 * (a root, a fraction, a bracket) of 10 ems or more: drawn smaller in a narrow column, and
 * stacked into lines where that would be too small to read.
 */
export const WIDE_SHAPES: readonly ((i: number) => string)[] = [
  (i) => `AB = \\sqrt{(x_B - ${i})^2 + (y_B - y_A)^2 + (z_B - z_A)^2}`,
  (i) => `P = \\frac{(x - 1)(x + ${i}) - (x - 2)(x - 3) + 4x^2 - 1}{x^2 - 5x + 6}`,
  (i) => `\\lim_{x \\to +\\infty} \\left( \\sqrt{x^2 + ${i}x + 1} - \\sqrt{x^2 - x + 3} \\right)`,
  (i) => `S = \\sqrt{1^2 + 2^2 + 3^2 + 4^2 + 5^2 + 6^2 + 7^2 + 8^2 + ${i}^2}`,
  (i) => `V = \\pi \\int_0^{${i}} \\left( x^3 - 3x^2 + 2x + \\sqrt{x + 1} \\right)^2 dx`,
];
