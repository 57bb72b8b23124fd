import { describe, expect, test } from 'vitest';
import { clearFormulaCache, formulaFitting, KATEX_OPTIONS, renderFormula } from './formula-drawing';
import { drawFormula, drawWithinLimits, stackedDrawings, STACKED_LINE_EMS } from './formula-limits';
import { chosenDrawing, MAY_NOT_FIT_EM, READABLE_SIZE } from './formula-lines';
import { drawEditorFormula } from './inline-math-node';
import {
  BREAKING_FORMULAS,
  DISTANCE_3D,
  LONG_FORMULAS,
  PRODUCT,
  STACKING_FORMULAS,
  TONED_SENTENCE,
} from './testing/long-formulas';

interface Stretch {
  text: string;
  marks: string[];
  /** Its width in ems as written on it, when it may be drawn smaller. */
  width: number | null;
}

/** The top-level stretches of a drawing (the first of two), as the page gets them. */
function stretches(html: string | null, which = 0): Stretch[] {
  const box = document.createElement('div');
  box.innerHTML = html ?? '';
  const drawing = box.querySelectorAll('.katex-html')[which];
  return [...(drawing?.querySelectorAll<HTMLElement>(':scope > .katex-base') ?? [])].map(
    (base) => ({
      text: base.textContent ?? '',
      marks: [...base.classList].filter((c) => c.startsWith('kx-')),
      width: base.style.getPropertyValue('--kx-math-width')
        ? Number(base.style.getPropertyValue('--kx-math-width'))
        : null,
    }),
  );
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
    ['toned letters (each a stack of its own)', TONED_SENTENCE],
    ['the 200-character sentence', LONG_FORMULAS[0][1]],
    ['a sentence in bold within the text', '\\text{Vận tốc \\textbf{ban đầu của vật} bằng 0}'],
  ])('%s: each word is one box that does not wrap, only spaces between', (_, latex) => {
    const box = document.createElement('div');
    box.innerHTML = drawWithinLimits(latex, KATEX_OPTIONS)!;
    const text = box.querySelector('.kx-math-words > .text')!;
    const words = [...text.querySelectorAll('.kx-math-word')].map((w) => w.textContent);
    const source = latex.replace(/\\text(bf)?\{|\}/gu, '');
    expect(words).toHaveLength(source.split(' ').length);
    for (const word of words) expect(word).not.toMatch(/\s/u);
    // Between the words, nothing but spaces: the page may break there and nowhere else.
    const between = [...text.querySelectorAll('*')].filter(
      (el) => !el.closest('.kx-math-word') && !el.querySelector('.kx-math-word'),
    );
    for (const el of between) expect(el.textContent).toMatch(/^ +$/u);
  });

  test.each([
    ['a sum', sum, 41],
    ['a chain of factors, each bracket whole', factors, 17],
    ['a chain of equivalences, each bracket whole', equivalences, 19],
  ])('%s breaks after its operators', (_, latex, count) => {
    const parts = drawn(latex);
    expect(parts).toHaveLength(count);
    for (const part of parts) expect(part.text.split('(').length).toBe(part.text.split(')').length);
  });

  test.each([
    [
      'the product of fourteen factors',
      PRODUCT,
      ['Q=', ...Array.from({ length: 14 }, (_, i) => `(x+${i + 1})`)],
    ],
    [
      'a factor before its brackets, one after them',
      '2(x+1)(x-1)x(x+2)',
      ['2(x+1)', '(x−1)x(x+2)'],
    ],
    ['factors with powers', '(x-1)^2(x+3)^3 = 0', ['(x−1)2', '(x+3)3=', '0']],
    ['brackets inside brackets', '(a(b+1))(c+1)', ['(a(b+1))', '(c+1)']],
    [
      'groups in \\left…\\right and matrices',
      '\\left(a+1\\right)\\left(b+1\\right)^2(c+1)\\begin{pmatrix}1\\end{pmatrix}',
      // A group with a script opens no factor, as in Word.
      ['(a+1)(b+1)2', '(c+1)', '(1​)'],
    ],
    ['factors not in brackets', '(x+1)\\cdots(x+14)', ['(x+1)⋯(x+14)']],
    [
      'the operand of a sum or an integral, up to its end',
      '\\sum_{k=1}^{n} (k+1)(k+2) = \\int_0^1 (x+1)(x+2)\\,dx \\, (a+1)(b+1)',
      ['∑k=1n​(k+1)(k+2)=', '∫01​(x+1)(x+2)dx(a+1)', '(b+1)'],
    ],
  ])('%s breaks between its bracketed factors, as the Word export cuts it', (_, latex, parts) => {
    expect(drawn(latex).map((s) => s.text)).toEqual(parts);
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

  test.each([
    [...STACKING_FORMULAS[0], 3],
    [...STACKING_FORMULAS[1], 3],
    ['a 3-D distance, which fits the page', DISTANCE_3D, 2],
    ['a 40-term sum under a root', radicand, 3],
    ['a 40-term sum in brackets', brackets, 3],
  ])('%s is drawn again stacked into lines for the page and for a cell', (_, latex, count) => {
    const whole = drawFormula(latex, KATEX_OPTIONS)!;
    const stacked = stackedDrawings(latex, KATEX_OPTIONS, whole.widest!);
    const drawings = [whole, ...stacked];
    expect(drawings).toHaveLength(count);
    const widths = drawings.map((d) =>
      Math.max(0, ...stretches(d.markup).map((s) => s.width ?? 0)),
    );
    expect(widths[0]).toBeGreaterThan(STACKED_LINE_EMS[1]);
    // Each narrower than the one before.
    for (let i = 1; i < count; i++) expect(widths[i]).toBeLessThan(widths[i - 1]);
    // The last's lines fit a cell, stacked in one column.
    const last = document.createElement('div');
    last.innerHTML = drawings.at(-1)!.markup;
    expect(last.querySelectorAll('.mtable .col-align-l')).toHaveLength(1);
    expect(widths.at(-1)).toBeLessThan(STACKED_LINE_EMS[1] + 2);
    if (count === 3) expect(widths[1]).toBeLessThan(STACKED_LINE_EMS[0] + 2);

    // A paragraph's width chooses one: the whole formula while its widest stretch reads at two
    // thirds of its size, then the first stacked one that fits at its own, else the last.
    const em = 20;
    const widests = drawings.map((d) => d.widest);
    const needs = (i: number) =>
      widests[i]!.width * (i === 0 ? READABLE_SIZE : 1) * em + widests[i]!.px;
    expect(chosenDrawing(widests, needs(0), em)).toBe(0);
    expect(chosenDrawing(widests, needs(0) - 1, em)).toBe(1);
    if (count === 3) {
      expect(chosenDrawing(widests, needs(1), em)).toBe(1);
      expect(chosenDrawing(widests, needs(1) - 1, em)).toBe(2);
    }
    expect(chosenDrawing(widests, 10, em)).toBe(count - 1);
    // Only the drawing shown is made; it carries the whole formula's MathML.
    clearFormulaCache();
    const box = document.createElement('div');
    box.innerHTML = formulaFitting(latex, 10, em)!;
    expect(box.querySelectorAll('.katex-html')).toHaveLength(1);
    expect(box.querySelectorAll('.mtable .col-align-l')).toHaveLength(1);
    expect(box.querySelector('annotation')!.textContent).toBe(latex);
    expect(box.querySelector('math mtable')).toBeNull();
    expect(formulaFitting(latex, 10_000, em)).toBe(renderFormula(latex));
  });

  test.each([
    ['a fraction', '\\frac{x^2 - 1}{\\sqrt{x + 1}}'],
    ['a short root', '\\sqrt{x_1^2 + x_2^2}'],
    ...BREAKING_FORMULAS,
    ['a sentence', sentence],
    ['a long product with nothing to cut at', `\\sqrt{${'x_{1}'.repeat(30)}}`],
    ['one that defines a macro', `\\def\\s{x_1^2 + x_2^2 + } \\sqrt{${'\\s '.repeat(8)} x}`],
  ])('%s is not drawn again stacked', (_, latex) => {
    const whole = drawFormula(latex, KATEX_OPTIONS)!;
    if (whole.widest) expect(stackedDrawings(latex, KATEX_OPTIONS, whole.widest)).toEqual([]);
  });

  test('the editor draws the same marks', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, radicand);
    expect(stretches(dom.innerHTML)[0].marks).toEqual(['kx-math-wide']);
    drawEditorFormula(dom, sentence);
    expect(stretches(dom.innerHTML)[0].marks).toEqual(['kx-math-words']);
  });
});
