import 'katex/dist/katex.min.css';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { MATH_ERROR_TITLE, mathErrorTitle } from './formula-limits';
import { drawnFormula, holdFormula, mayBeStacked, renderFormula } from './formula-drawing';
import { drawLater, drawWithinTask } from './drawing-queue';
import { placeholderClass, placeholderText } from './formula-placeholder';
import { watchWidth, widthsKnown } from './formula-width';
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
  const box = useRef<HTMLSpanElement>(null);
  const [later, setLater] = useState<Shown | null>(null);
  // The drawing its paragraph's width calls for, for a formula that may be stacked.
  const [fitted, setFitted] = useState<Shown | null>(null);
  // Formulas the mounting views do not draw at once are drawn in slices after it.
  const html =
    later?.latex === latex
      ? later.html
      : drawWithinTask(drawnFormula(latex) !== undefined, () => renderFormula(latex));
  const pending = html === undefined;
  // One that may be stacked is shown once its paragraph's width is known, before the page
  // paints it.
  const fits = typeof html === 'string' && widthsKnown() && mayBeStacked(latex);
  const shown = fits ? (fitted?.latex === latex ? fitted.html : undefined) : html;
  useEffect(() => {
    // The drawings of what is on the page stay at hand for the export.
    const release = holdFormula(latex);
    if (!pending || !box.current) return release;
    const forget = drawLater(
      box.current,
      () => renderFormula(latex),
      (drawing) => setLater({ latex, html: drawing }),
    );
    return () => {
      forget();
      release();
    };
  }, [latex, pending]);
  useLayoutEffect(() => {
    if (!fits || !box.current) return;
    return watchWidth(box.current, latex, (markup) => setFitted({ latex, html: markup }));
  }, [latex, fits]);
  if (shown === undefined) {
    return (
      <span ref={box} className={placeholderClass(latex)} data-latex={latex}>
        {placeholderText(latex)}
      </span>
    );
  }
  if (shown === null) {
    return (
      <span
        ref={box}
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
  return (
    <span
      ref={box}
      className="kx-math"
      data-latex={latex}
      dangerouslySetInnerHTML={{ __html: shown }}
    />
  );
});
