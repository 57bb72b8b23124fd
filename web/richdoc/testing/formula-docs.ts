// Documents of many formulas, and what shows they still wait to be drawn.
import type { Inline, RichDoc } from '../model';

export const formula = (latex: string): Inline => ({ type: 'inlineMath', attrs: { latex } });

/** One paragraph a formula, each with some text. */
export const docOf = (formulas: readonly string[]): RichDoc => ({
  type: 'doc',
  content: formulas.map((latex, i) => ({
    type: 'paragraph',
    content: [{ type: 'text', text: `Dòng ${i}: ` }, formula(latex)],
  })),
});

/** `n` formulas, no two alike, so no drawing is shared. */
export const distinct = (n: number, from = 0) =>
  Array.from({ length: n }, (_, i) => `\\frac{${i + from}}{x + 1} + \\sqrt{${i + from}}`);

export const pending = (root: Element) => root.getElementsByClassName('kx-math-pending');
