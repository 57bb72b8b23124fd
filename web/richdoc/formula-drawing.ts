// How the page draws a formula, kept per source: the views draw from it, and the Word export
// reads the MathML that each drawing carries instead of laying the formula out again.
import type { KatexOptions } from 'katex';
import { drawWithinLimits, FORMULA_LIMITS } from './formula-limits';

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

/** KaTeX markup of a formula, or null when it does not parse or is too large to draw. */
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

/** The `<math>` element's markup inside a drawing; KaTeX escapes "<" in all text it holds. */
export function mathMarkupOf(drawing: string): string | null {
  const start = drawing.indexOf('<math');
  const end = drawing.indexOf('</math>', start);
  return start < 0 || end < 0 ? null : drawing.slice(start, end + '</math>'.length);
}
