// Bounds shared by every place that draws a formula. Formula source comes from the service and
// from the teacher, so it is drawn only within limits that keep the page usable.
import katex, { type KatexOptions } from 'katex';

/** Longer formulas are not drawn at all: laying one out can stall the page for seconds. */
export const MAX_FORMULA_LENGTH = 2000;

/** In ems: every size a formula asks for (\rule, \kern, \raisebox…) is capped at this. */
export const MAX_FORMULA_SIZE_EM = 20;

/**
 * Options that every KaTeX option set of the page includes: sizes capped (a
 * \rule{5000em}{5000em} would cover the page) and macro expansion bounded.
 */
export const FORMULA_LIMITS = Object.freeze({
  maxSize: MAX_FORMULA_SIZE_EM,
  maxExpand: 1000,
});

export const MATH_ERROR_TITLE = 'Công thức chưa đúng cú pháp';

// KaTeX caps sizes only from above: \kern{-500em} or \raisebox{-500em} still come out as a
// huge negative margin, shift or depth, which throws the text around it off the page. Those
// lengths show in the drawing's inline styles (the source text never does).
const STYLE = /style="([^"]*)"/g;
const NEGATIVE_REACH = /(?:margin-left|margin-right|vertical-align|bottom):\s*-(\d+(?:\.\d+)?)em/g;

/** Whether KaTeX markup pushes anything further than the size cap to the left or down. */
function reachesTooFar(html: string): boolean {
  for (const [, style] of html.matchAll(STYLE)) {
    for (const [, ems] of style.matchAll(NEGATIVE_REACH)) {
      if (Number(ems) > MAX_FORMULA_SIZE_EM) return true;
    }
  }
  return false;
}

/**
 * KaTeX markup of a formula, or null when it does not parse (with `throwOnError`), is too long
 * to draw (KaTeX is not called at all) or would reach off the page.
 */
export function drawWithinLimits(latex: string, options: KatexOptions): string | null {
  if (latex.length > MAX_FORMULA_LENGTH) return null;
  let html: string;
  try {
    html = katex.renderToString(latex, { ...options, ...FORMULA_LIMITS });
  } catch {
    return null;
  }
  return reachesTooFar(html) ? null : html;
}
