import 'katex/dist/katex.min.css';
import { memo } from 'react';
import type { KatexOptions } from 'katex';
import { drawWithinLimits, FORMULA_LIMITS, MATH_ERROR_TITLE } from './formula-limits';

export { MATH_ERROR_TITLE };

// Formula source comes from the service and from the teacher, so `trust` stays off (no
// \href, \url, \html… or \includegraphics) and sizes and expansion are bounded.
export const KATEX_OPTIONS: KatexOptions = {
  displayMode: false,
  output: 'htmlAndMathml',
  strict: 'ignore',
  throwOnError: true,
  trust: false,
  ...FORMULA_LIMITS,
};

// Rendered markup per formula; null marks a formula that does not parse. Bounded so a long
// session of edits cannot grow it without end.
const CACHE_LIMIT = 2000;
const cache = new Map<string, string | null>();

export function renderFormula(latex: string): string | null {
  const hit = cache.get(latex);
  if (hit !== undefined) return hit;
  // Too long or reaching off the page: shown as a formula error, like one that does not parse.
  const html = drawWithinLimits(latex, KATEX_OPTIONS);
  if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  cache.set(latex, html);
  return html;
}

/** Forgets every rendered formula (measurements start cold with it). */
export function clearFormulaCache(): void {
  cache.clear();
}

export interface MathSpanProps {
  latex: string;
}

/** One inline formula; a formula that does not parse shows its source, as text, marked. */
export const MathSpan = memo(function MathSpan({ latex }: MathSpanProps) {
  const html = renderFormula(latex);
  if (html === null) {
    return (
      <span className="kx-math-error" data-math-error="" title={MATH_ERROR_TITLE}>
        {latex}
      </span>
    );
  }
  return <span className="kx-math" dangerouslySetInnerHTML={{ __html: html }} />;
});
