import 'katex/dist/katex.min.css';
import { memo } from 'react';
import { MATH_ERROR_TITLE, mathErrorTitle } from './formula-limits';
import { renderFormula } from './formula-drawing';

export { MATH_ERROR_TITLE };

export interface MathSpanProps {
  latex: string;
}

/** One inline formula; one that cannot be drawn shows its source, as text, marked. */
export const MathSpan = memo(function MathSpan({ latex }: MathSpanProps) {
  const html = renderFormula(latex);
  if (html === null) {
    return (
      <span className="kx-math-error" data-math-error="" title={mathErrorTitle(latex)}>
        {latex}
      </span>
    );
  }
  return <span className="kx-math" dangerouslySetInnerHTML={{ __html: html }} />;
});
