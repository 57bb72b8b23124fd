// Until it is drawn, a formula shows its source, hidden, as about the glyphs it will draw:
// commands that only lay out (or spell text, which stays) take no room, any other command
// stands for one glyph, braces and script marks for none. Text takes less room than a
// layout box of its own, and the page lays out hundreds of them as it opens. The read-only
// view and the editor show the same stand-in, so a field keeps its size as it opens.
const LAYOUT =
  /\\(?:left|right|[dt]?frac|sqrt|vec|hat|bar|overline|underline|math[a-z]+|text[a-z]*|operatorname|displaystyle|limits|begin\{\w*\}|end\{\w*\})(?![a-zA-Z])/g;
const COMMAND = /\\[a-zA-Z]+/g;
const SCRIPT_MARKS = /\\.|[{}^_]/g;
/** Formulas that stand taller than a line of text: fractions, roots, big operators, rows. */
const TALL = /\\(?:[dt]?frac|sqrt|int|sum|prod|lim|begin|binom|overline|vec|hat)(?![a-zA-Z])/;

/** The hidden text standing in for a formula not drawn yet. */
export function placeholderText(latex: string): string {
  return latex.replace(LAYOUT, '').replace(COMMAND, 'x').replace(SCRIPT_MARKS, '') || 'x';
}

/** The classes of the element standing in for a formula not drawn yet. */
export function placeholderClass(latex: string): string {
  return TALL.test(latex) ? 'kx-math-pending kx-math-pending--tall' : 'kx-math-pending';
}
