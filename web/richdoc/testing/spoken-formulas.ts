// What assistive technology is given for the formulas drawn in a view or an editor.

export interface SpokenFormula {
  /** The MathML read out, its elements by name in document order (the LaTeX it carries left out). */
  mathml: string[];
  /** The LaTeX the MathML carries, which is not read out. */
  source: string | null;
  /** The formula's own role and name, when it has them. */
  role: string | null;
  label: string | null;
  /** Whether the drawing's boxes are hidden from assistive technology. */
  drawingHidden: boolean;
}

/** Every drawn formula of `root`, view or editor, in document order. */
export function spokenFormulas(root: Element): SpokenFormula[] {
  return [...root.querySelectorAll('.kx-math, .kx-editor-math')]
    .filter((el) => el.querySelector('.katex-html'))
    .map((el) => {
      const math = el.querySelector('math');
      const parts = math ? [math, ...math.querySelectorAll('*')] : [];
      return {
        mathml: parts
          .map((part) => part.localName)
          .filter((name) => name !== 'semantics' && name !== 'annotation'),
        source: math?.querySelector('annotation')?.textContent ?? null,
        role: el.getAttribute('role'),
        label: el.getAttribute('aria-label'),
        drawingHidden: el.querySelector('.katex-html')!.getAttribute('aria-hidden') === 'true',
      };
    });
}
