import { describe, expect, test } from 'vitest';
import katex from 'katex';
import { stackedSources, type Measure } from './formula-stacking';
import { lineWidths, type DrawnNode } from './formula-lines';

const render = katex as unknown as { __renderToDomTree(latex: string, options: object): DrawnNode };

/** KaTeX's widths, as the page measures them: pieces as lines of one drawing. */
const measure: Measure = (pieces) => {
  try {
    const joined = pieces.join(' \\newline ');
    return lineWidths(render.__renderToDomTree(joined, { throwOnError: true, strict: 'ignore' }));
  } catch {
    return null;
  }
};

const stacked = (latex: string, limit = 12) => stackedSources(latex, [limit], measure)[0];
const lines = (...rows: string[]) =>
  `\\begin{matrix*}[l] ${rows.join(' \\\\[0.25em] ')} \\end{matrix*}`;

describe('a part too wide for its line is stacked where text would break', () => {
  test.each([
    [
      'a root, each line after the first opening with the operator it was cut at',
      '\\sqrt[3]{a^3 + b^3 + c^3 + d^3 + e^3 + f^3 + g^3}',
      `\\sqrt[3]{${lines('a^3 + b^3 + c^3 + d^3', '{}+ e^3 + f^3 + g^3')}}`,
    ],
    [
      'a fraction part',
      `P = \\frac{${Array.from({ length: 16 }, (_, i) => `x_{${i + 1}}`).join(' + ')}}{16}`,
      // Its lines are drawn smaller there, as the part is.
      `P = \\frac{${lines(
        'x_{1} + x_{2} + x_{3} + x_{4} + x_{5} + x_{6} + x_{7} + x_{8} + x_{9}',
        '{}+ x_{10} + x_{11} + x_{12} + x_{13} + x_{14} + x_{15} + x_{16}',
      )}}{16}`,
    ],
    [
      'a group in plain brackets, between brackets that grow with it',
      'A = (a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7)^2',
      `A = \\left( ${lines('a_1 + a_2 + a_3 + a_4', '{}+ a_5 + a_6 + a_7')} \\right)^2`,
    ],
    [
      'a list, each line ending with its separator',
      '\\Omega = \\left\\{ (1; 1), (1; 2), (1; 3), (2; 1), (2; 2), (2; 3), (3; 1), (3; 2) \\right\\}',
      `\\Omega = \\left\\{${lines('(1; 1), (1; 2), (1; 3), (2; 1),', '(2; 2), (2; 3), (3; 1), (3; 2)')} \\right\\}`,
    ],
    [
      'a product, cut between its bracketed factors, each line opening with its factor',
      `\\sqrt{${Array.from({ length: 8 }, (_, i) => `(x + ${i + 1})`).join('')}}`,
      `\\sqrt{${lines('(x + 1)(x + 2)(x + 3)', '(x + 4)(x + 5)(x + 6)', '(x + 7)(x + 8)')}}`,
    ],
    [
      'the operand of a sum, not cut between its factors',
      '\\sqrt{\\sum_{k=1}^{n} (k + 1)(k + 2) + (x + 1)(x + 2)(x + 3)(x + 4)}',
      `\\sqrt{${lines('\\sum_{k=1}^{n} (k + 1)(k + 2)', '{}+ (x + 1)(x + 2)', '(x + 3)(x + 4)')}}`,
    ],
    [
      'a text, kept whole',
      '\\sqrt{x_1 + x_2 + \\text{a + b + c + d + e + f}}',
      `\\sqrt{${lines('x_1 + x_2', '{}+ \\text{a + b + c + d + e + f}')}}`,
    ],
  ])('%s', (_, latex, expected) => {
    expect(stacked(latex)).toBe(expected);
    // What is stacked draws.
    expect(measure([expected])).not.toBeNull();
  });

  test.each([
    ['a formula that fits', 'x^2 + y^2 = 1'],
    ['a part with nothing to cut at', `\\sqrt{${'x_{1}'.repeat(30)}}`],
    ['a bracket never closed', `\\sqrt{(x + 1 ${'+ x'.repeat(30)}}`],
    ['a brace never closed', `\\sqrt{x ${'+ x'.repeat(30)}`],
  ])('%s is not stacked', (_, latex) => {
    expect(stacked(latex)).toBeNull();
  });

  test('a source is stacked for each line width, its pieces measured once for all', () => {
    const latex = `S = \\sqrt{${Array.from({ length: 10 }, (_, i) => `${i + 1}^2`).join(' + ')}}`;
    let measured = 0;
    const counting: Measure = (pieces) => {
      measured += pieces.length;
      return measure(pieces);
    };
    const [wide, narrow] = stackedSources(latex, [22, 12], counting);
    expect(wide).toBe(
      `S = \\sqrt{${lines('1^2 + 2^2 + 3^2 + 4^2 + 5^2', '{}+ 6^2 + 7^2 + 8^2 + 9^2 + 10^2')}}`,
    );
    expect(narrow).toBe(
      `S = \\sqrt{${lines('1^2 + 2^2 + 3^2 + 4^2', '{}+ 5^2 + 6^2 + 7^2', '{}+ 8^2 + 9^2 + 10^2')}}`,
    );
    const once = measured;
    measured = 0;
    stackedSources(latex, [12], counting);
    expect(once).toBeLessThan(2 * measured);
  });

  test('a source that would take too long to measure is not stacked', () => {
    const slow: Measure = (pieces) => pieces.map((p) => p.length);
    // Every piece wider than any line: measuring would go on through every part of it.
    const latex = `\\sqrt{${Array.from({ length: 200 }, (_, i) => `(x_{${i}} + 1)`).join(' + ')}}`;
    expect(stackedSources(latex, [1], slow)).toEqual([null]);
  });
});
