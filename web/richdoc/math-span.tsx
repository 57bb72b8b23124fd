import 'katex/dist/katex.min.css';
import { memo, useEffect, useRef, useState } from 'react';
import { MATH_ERROR_TITLE, mathErrorTitle } from './formula-limits';
import { drawnFormula, holdFormula, renderFormula } from './formula-drawing';
import { drawLater, drawWithinTask } from './drawing-queue';
import { placeholderClass, placeholderText } from './formula-placeholder';

export { MATH_ERROR_TITLE };

export interface MathSpanProps {
  latex: string;
}

/** One inline formula; one that cannot be drawn shows its source, as text, marked. */
export const MathSpan = memo(function MathSpan({ latex }: MathSpanProps) {
  const blank = useRef<HTMLSpanElement>(null);
  const [later, setLater] = useState<{ latex: string; html: string | null } | null>(null);
  // Formulas the mounting views do not draw at once are drawn in slices after it.
  const html =
    later?.latex === latex
      ? later.html
      : drawWithinTask(drawnFormula(latex) !== undefined, () => renderFormula(latex));
  const pending = html === undefined;
  useEffect(() => {
    // The drawings of what is on the page stay at hand for the export.
    const release = holdFormula(latex);
    if (!pending || !blank.current) return release;
    const forget = drawLater(
      blank.current,
      () => renderFormula(latex),
      (drawn) => setLater({ latex, html: drawn }),
    );
    return () => {
      forget();
      release();
    };
  }, [latex, pending]);
  if (pending) {
    return (
      <span ref={blank} className={placeholderClass(latex)}>
        {placeholderText(latex)}
      </span>
    );
  }
  if (html === null) {
    return (
      <span className="kx-math-error" data-math-error="" title={mathErrorTitle(latex)}>
        {latex}
      </span>
    );
  }
  // Read out from its MathML; the drawing beside it is hidden from assistive technology.
  return <span className="kx-math" dangerouslySetInnerHTML={{ __html: html }} />;
});
