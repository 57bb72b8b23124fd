// How the page draws a formula, kept per source: the views show it whole (its MathML is what
// assistive technology reads), and the Word export reads that MathML instead of laying the
// formula out again.
import type { KatexOptions } from 'katex';
import { drawWithinLimits, FORMULA_LIMITS } from './formula-limits';
import { stacksInFlow } from './formula-flow';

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

// Rendered markup per formula; null marks a formula that does not parse. The formulas the
// views on the page hold are kept whatever their number (a document's export reads them all);
// of the others, the most recently used CACHE_LIMIT, so a long session of edits cannot grow
// it without end. A typical drawing is about 2,000 characters.
const CACHE_LIMIT = 2000;
const cache = new Map<string, string | null>();
const held = new Map<string, number>();

/** KaTeX markup of a formula, or null when it does not parse or is too large to draw. */
export function renderFormula(latex: string): string | null {
  const hit = cache.get(latex);
  if (hit !== undefined) {
    // Most recently used last.
    cache.delete(latex);
    cache.set(latex, hit);
    return hit;
  }
  // Too long or reaching off the page: shown as a formula error, like one that does not parse.
  const drawn = drawWithinLimits(latex, KATEX_OPTIONS);
  const html = drawn === null ? null : stacksInFlow(drawn);
  cache.set(latex, html);
  if (cache.size > CACHE_LIMIT + held.size) forgetLeastUsed();
  return html;
}

/** The drawing of a formula when it is at hand, else undefined; draws nothing. */
export function drawnFormula(latex: string): string | null | undefined {
  return cache.get(latex);
}

// Down to nine tenths of the room for formulas no view holds, so the scan runs once in many
// draws, not at each.
function forgetLeastUsed(): void {
  let excess = cache.size - held.size - Math.floor(CACHE_LIMIT * 0.9);
  for (const latex of cache.keys()) {
    if (excess <= 0) break;
    if (held.has(latex)) continue;
    cache.delete(latex);
    excess -= 1;
  }
}

/** Keeps the drawing of a formula a view shows until the returned function is called. */
export function holdFormula(latex: string): () => void {
  held.set(latex, (held.get(latex) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const n = (held.get(latex) ?? 1) - 1;
    if (n > 0) held.set(latex, n);
    else held.delete(latex);
  };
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
