import { describe, expect, test } from 'vitest';
import { KATEX_OPTIONS } from './formula-drawing';
import { drawWithinLimits } from './formula-limits';
import { MAY_NOT_FIT_EM } from './formula-lines';
import { drawEditorFormula } from './inline-math-node';
import { BREAKING_FORMULAS, LONG_FORMULAS } from './testing/long-formulas';

interface Stretch {
  text: string;
  marks: string[];
  /** Its width in ems as written on it, when it may be drawn smaller. */
  width: number | null;
}

/** The top-level stretches of a drawing, as the page gets them. */
function stretches(html: string | null): Stretch[] {
  const box = document.createElement('div');
  box.innerHTML = html ?? '';
  return [...box.querySelectorAll<HTMLElement>('.katex-html > .katex-base')].map((base) => ({
    text: base.textContent ?? '',
    marks: [...base.classList].filter((c) => c.startsWith('kx-')),
    width: base.style.getPropertyValue('--kx-math-width')
      ? Number(base.style.getPropertyValue('--kx-math-width'))
      : null,
  }));
}

const drawn = (latex: string) => stretches(drawWithinLimits(latex, KATEX_OPTIONS));
const [sentence, sum, factors, equivalences] = BREAKING_FORMULAS.map(([, latex]) => latex);
const [, radicand, group, brackets] = LONG_FORMULAS.map(([, latex]) => latex);

describe('a drawn formula keeps within its line', () => {
  test.each([
    ['a fraction', '\\frac{x^2 - 1}{\\sqrt{x + 1}}'],
    ['an equation', "y' = 3x^2 - 6x = 0 \\Leftrightarrow x = 0 \\text{ hoặc } x = 2"],
    ['a piecewise definition', 'f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}'],
  ])('%s is drawn as KaTeX draws it, nothing marked', (_, latex) => {
    expect(drawn(latex).flatMap((s) => s.marks)).toEqual([]);
  });

  test('a top-level text of several words wraps at its spaces, as ordinary ones', () => {
    const [only] = drawn(sentence);
    expect(only.marks).toEqual(['kx-math-words']);
    expect(only.text).not.toContain('\u00a0');
    expect(only.text.split(' ').length).toBeGreaterThan(30);
    // KaTeX writes í as a dotless i under an accent.
    const short = drawn('V = \\frac{1}{3} \\cdot \\text{diện tích đáy} \\cdot h');
    expect(short.map((s) => s.marks)).toEqual([[], [], ['kx-math-words'], []]);
  });

  test.each([
    ['a sum', sum, 41],
    ['a chain of factors, each bracket whole', factors, 17],
    ['a chain of equivalences, each bracket whole', equivalences, 18],
  ])('%s breaks after its operators', (_, latex, count) => {
    const parts = drawn(latex);
    expect(parts).toHaveLength(count);
    for (const part of parts) expect(part.text.split('(').length).toBe(part.text.split(')').length);
  });

  test('a bracket that is never closed joins nothing', () => {
    expect(drawn('(x - 1 + y - 2 = 0')).toHaveLength(5);
  });

  test.each([
    ['a long radicand', radicand, 95, 100],
    ['a long group', group, 235, 245],
    ['a long bracket', brackets, 80, 86],
  ])('%s, which cannot break, carries its width to be drawn smaller', (_, latex, least, most) => {
    const wide = drawn(latex).filter((s) => s.marks.includes('kx-math-wide'));
    expect(wide).toHaveLength(1);
    expect(wide[0].width).toBeGreaterThan(least);
    expect(wide[0].width).toBeLessThan(most);
  });

  test(`a stretch narrower than ${MAY_NOT_FIT_EM} ems is not marked`, () => {
    expect(drawn('\\sqrt{x_1^2 + x_2^2}')).toEqual([
      expect.objectContaining({ marks: [], width: null }),
    ]);
  });

  test('the editor draws the same marks', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, radicand);
    expect(stretches(dom.innerHTML)[0].marks).toEqual(['kx-math-wide']);
    drawEditorFormula(dom, sentence);
    expect(stretches(dom.innerHTML)[0].marks).toEqual(['kx-math-words']);
  });
});
