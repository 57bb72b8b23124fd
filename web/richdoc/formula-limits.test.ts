import { describe, expect, test } from 'vitest';
import { drawWithinLimits, MATH_ERROR_TITLE, MAX_FORMULA_LENGTH } from './formula-limits';
import { drawEditorFormula } from './inline-math-node';
import { KATEX_OPTIONS } from './math-span';

const rows = Array.from({ length: 12 }, (_, i) => `a_{${i}}`).join('\\\\');

describe('drawWithinLimits', () => {
  test.each<[string, string, boolean]>([
    ['an ordinary formula', '\\frac{1}{2} + \\sqrt{x}', true],
    ['a negative thin space', 'a\\!b', true],
    ['a kern back to the cap', '\\kern{-20em}x', true],
    ['a kern past the cap', '\\kern{-21em}x', false],
    ['a huge negative kern', '\\kern{-500em}x', false],
    ['a huge negative space', '\\hspace{-500em}x', false],
    ['a huge negative math kern', '\\mkern{-5000mu}x', false],
    ['a box lowered off the page', '\\raisebox{-500em}{x}', false],
    ['a rule lowered off the page', '\\rule[-500em]{1em}{1em}', false],
    ['a huge rule, drawn at the cap', '\\rule{5000em}{5000em}', true],
    ['a tall array', `\\begin{array}{c}${rows}\\end{array}`, true],
    ['style-like text in the source', '\\text{margin-left:-500em}', true],
    ['exactly the longest drawn', 'x'.repeat(MAX_FORMULA_LENGTH), true],
    ['one character longer', 'x'.repeat(MAX_FORMULA_LENGTH + 1), false],
    ['a macro that never stops expanding', '\\def\\a{\\a\\a}\\a', false],
  ])('%s: drawn %s', (_name, latex, drawn) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS) !== null).toBe(drawn);
  });
});

describe('formulas in the editor', () => {
  test('what the view refuses shows as marked source; a later good formula clears the mark', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, '\\kern{-500em}x');
    expect(dom.textContent).toBe('\\kern{-500em}x');
    expect(dom).toHaveAttribute('data-math-error');
    expect(dom).toHaveAttribute('title', MATH_ERROR_TITLE);
    drawEditorFormula(dom, 'x^2');
    expect(dom.querySelector('.katex')).not.toBeNull();
    expect(dom).not.toHaveAttribute('data-math-error');
    expect(dom).not.toHaveAttribute('title');
  });

  test('a formula that does not parse is still drawn by KaTeX with its error colour', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, '\\frac{1}{2');
    expect(dom.querySelector('.katex-error')).not.toBeNull();
    expect(dom).not.toHaveAttribute('data-math-error');
  });
});
