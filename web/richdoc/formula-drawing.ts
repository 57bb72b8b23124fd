// How the page draws a formula, kept per source: the views show it (its MathML is what
// assistive technology reads), and the Word export reads that MathML instead of laying the
// formula out again. A formula with parts too wide for a narrow column is drawn again with
// them stacked, for a column that needs it (formula-width.ts).
import type { KatexOptions } from 'katex';
import {
  drawFormula,
  FORMULA_LIMITS,
  stackedDrawings,
  type StackedDrawing,
} from './formula-limits';
import { chosenDrawing, type Widest } from './formula-lines';
import { stacksInFlow } from './formula-flow';
import { glyphsFromAttributes } from './formula-glyphs';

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

/** A formula as the page draws it. */
interface Drawing {
  /** Its markup (MathML and drawing), or null when it does not parse or is too large. */
  markup: string | null;
  /** Its widest stretch that may not fit a narrow column, when it can be stacked. */
  widest: Widest | null;
  /** Drawings with its wide parts stacked, made the first time a column needs one. */
  stacked?: StackedDrawing[];
}

// Drawings per formula. The formulas the views on the page hold are kept whatever their number
// (a document's export reads them all); of the others, the most recently used CACHE_LIMIT, so a
// long session of edits cannot grow it without end. A typical drawing is about 2,000
// characters.
const CACHE_LIMIT = 2000;
const cache = new Map<string, Drawing>();
const held = new Map<string, number>();

/** A formula's markup as the page shows it: rows in the flow, glyphs out of the text. */
export function pageMarkup(katexMarkup: string): string {
  return glyphsFromAttributes(stacksInFlow(katexMarkup));
}

function drawingOf(latex: string): Drawing {
  const hit = cache.get(latex);
  if (hit !== undefined) {
    // Most recently used last.
    cache.delete(latex);
    cache.set(latex, hit);
    return hit;
  }
  // Too long or reaching off the page: shown as a formula error, like one that does not parse.
  const drawn = drawFormula(latex, KATEX_OPTIONS);
  const drawing: Drawing = drawn
    ? { markup: pageMarkup(drawn.markup), widest: drawn.widest }
    : { markup: null, widest: null };
  cache.set(latex, drawing);
  if (cache.size > CACHE_LIMIT + held.size) forgetLeastUsed();
  return drawing;
}

/** KaTeX markup of a formula, or null when it does not parse or is too large to draw. */
export function renderFormula(latex: string): string | null {
  return drawingOf(latex).markup;
}

/** The drawing of a formula when it is at hand, else undefined; draws nothing. */
export function drawnFormula(latex: string): string | null | undefined {
  return cache.get(latex)?.markup;
}

/** Whether a formula is drawn otherwise in a narrow column: it has parts that can be stacked. */
export function mayBeStacked(latex: string): boolean {
  return drawingOf(latex).widest !== null;
}

/**
 * The markup of a formula shown in a paragraph `paragraphPx` wide, its font `emPx`: the whole
 * formula (drawn smaller as it needs, down to two thirds of its size), or where that would be
 * smaller still, a drawing with its wide parts stacked into lines. Only the drawing shown is
 * made, and the formula's MathML goes with whichever is.
 */
export function formulaFitting(latex: string, paragraphPx: number, emPx: number): string | null {
  const drawing = drawingOf(latex);
  const { markup, widest } = drawing;
  if (markup === null || widest === null) return markup;
  if (chosenDrawing([widest, null], paragraphPx, emPx) === 0) return markup;
  drawing.stacked ??= stackedDrawings(latex, KATEX_OPTIONS, widest).map((s) => ({
    markup: withMathml(pageMarkup(s.markup), markup),
    widest: s.widest,
  }));
  const versions = [{ markup, widest }, ...drawing.stacked];
  return versions[
    chosenDrawing(
      versions.map((v) => v.widest),
      paragraphPx,
      emPx,
    )
  ].markup;
}

/** `formulaFitting` when it costs nothing (no stacked drawing to make), else undefined. */
export function formulaFittingAtHand(
  latex: string,
  paragraphPx: number,
  emPx: number,
): string | null | undefined {
  const drawing = cache.get(latex);
  if (!drawing) return undefined;
  const { markup, widest } = drawing;
  const whole = markup === null || widest === null;
  if (whole || drawing.stacked || chosenDrawing([widest, null], paragraphPx, emPx) === 0) {
    return formulaFitting(latex, paragraphPx, emPx);
  }
  return undefined;
}

/** A stacked drawing with the whole formula's MathML: that is what is read out. */
function withMathml(stacked: string, whole: string): string {
  const mathml = (markup: string) => {
    const start = markup.indexOf(MATHML);
    const end = markup.indexOf(DRAWING, start);
    return start < 0 || end < 0 ? null : [start, end];
  };
  const own = mathml(stacked);
  const kept = mathml(whole);
  if (!own || !kept) return stacked;
  return stacked.slice(0, own[0]) + whole.slice(kept[0], kept[1]) + stacked.slice(own[1]);
}

const MATHML = '<span class="katex-mathml">';
const DRAWING = '<span class="katex-html"';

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
