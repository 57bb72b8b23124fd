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
