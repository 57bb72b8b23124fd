import 'katex/dist/katex.min.css';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { MATH_ERROR_TITLE, mathErrorTitle } from './formula-limits';
import { drawnFormula, holdFormula, mayBeStacked, renderFormula } from './formula-drawing';
import { drawLater, drawWithinTask } from './drawing-queue';
import { placeholderClass, placeholderText } from './formula-placeholder';
import { watchWidth } from './formula-width';
import './formula-copy';

export { MATH_ERROR_TITLE };

export interface MathSpanProps {
  latex: string;
}

interface Shown {
  latex: string;
  html: string | null;
}

/** One inline formula; one that cannot be drawn shows its source, as text, marked. */
export const MathSpan = memo(function MathSpan({ latex }: MathSpanProps) {
  const blank = useRef<HTMLSpanElement>(null);
  const box = useRef<HTMLSpanElement>(null);
  const [later, setLater] = useState<Shown | null>(null);
  // The drawing its paragraph's width calls for, when it is not the whole formula.
  const [fitted, setFitted] = useState<Shown | null>(null);
  // Formulas the mounting views do not draw at once are drawn in slices after it.
  const html =
    later?.latex === latex
      ? later.html
      : drawWithinTask(drawnFormula(latex) !== undefined, () => renderFormula(latex));
  const pending = html === undefined;
  const drawn = typeof html === 'string';
  useEffect(() => {
    // The drawings of what is on the page stay at hand for the export.
    const release = holdFormula(latex);
    if (!pending || !blank.current) return release;
    const forget = drawLater(
      blank.current,
      () => renderFormula(latex),
      (drawing) => setLater({ latex, html: drawing }),
    );
    return () => {
      forget();
      release();
    };
  }, [latex, pending]);
  useLayoutEffect(() => {
    if (!drawn || !box.current || !mayBeStacked(latex)) return;
    return watchWidth(box.current, latex, renderFormula(latex), (markup) =>
      setFitted({ latex, html: markup }),
    );
  }, [latex, drawn]);
  if (pending) {
    return (
      <span ref={blank} className={placeholderClass(latex)} data-latex={latex}>
        {placeholderText(latex)}
      </span>
    );
  }
  if (html === null) {
    return (
      <span
        className="kx-math-error"
        data-latex={latex}
        data-math-error=""
        title={mathErrorTitle(latex)}
      >
        {latex}
      </span>
    );
  }
  // Read out from its MathML; the drawing beside it is hidden from assistive technology.
  const shown = fitted?.latex === latex ? (fitted.html ?? html) : html;
  return (
    <span
      ref={box}
      className="kx-math"
      data-latex={latex}
      dangerouslySetInnerHTML={{ __html: shown }}
    />
  );
});
