// Bounds shared by every place that draws a formula. Formula source comes from the service and
// from the teacher, so it is drawn only within limits that keep the page usable.
import katex, { type KatexOptions } from 'katex';
import { isTooLargeError } from './formula-expansion';
import {
  ems,
  lineWidths,
  markLineBreaks,
  resize,
  type DrawnNode,
  type Widest,
} from './formula-lines';
import { stackedSources } from './formula-stacking';
import { composeMathmlWords, type MathmlNode } from './mathml-words';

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

// Capped sizes and expansion still let a formula grow without end: a macro that repeats a
// capped \hspace, or a hundred nested roots. So the box KaTeX lays out is bounded as well, in
// the formula's own ems (about 21 px on the A4 page, whose text is about 30 ems wide and 46
// tall).

/** In ems: the tallest a formula may stand, its lines together; most of an A4 page. */
export const MAX_FORMULA_HEIGHT_EM = 40;

// A stretch that cannot wrap (there is no break inside it) runs off the page once it is wider
// than a line, and real ones do: a sentence in \text, a long sum under a root. Its width costs
// nothing to draw, so what is bounded is how far its source was blown up by macros or by
// repeated sizes; no character of source draws much more than an em (a capital W).

/** In ems: a stretch that cannot wrap is drawn this wide whatever its source; two page widths. */
export const MAX_FORMULA_WIDTH_EM = 64;

/** In ems per character of source: how much wider than that a stretch may be drawn. */
export const MAX_FORMULA_WIDTH_PER_CHARACTER_EM = 1;

/** In ems: the whole formula on one line; wrapped, that fills about twenty lines of a page. */
export const MAX_FORMULA_LINE_EM = 600;

/**
 * Elements nested inside one drawing. The page's HTML parser stops nesting at 512 levels and
 * lays whatever is deeper out as siblings, which blows a drawing up to thousands of pixels
 * (about 85 nested roots reach it); this keeps well clear of it.
 */
export const MAX_FORMULA_NESTING = 256;

/**
 * Parts (symbols, groups, fractions…) a formula that defines macros may expand into; its
 * source alone never gives more than about one a character. KaTeX's layout of a macro that
 * repeats a long body up to the expansion cap takes seconds to minutes, before any bound above
 * can be measured.
 */
export const MAX_FORMULA_PARTS = MAX_FORMULA_LENGTH;

export const MATH_ERROR_TITLE = 'Công thức chưa đúng cú pháp';

/** The label of a formula shown as its source because it is beyond the bounds above. */
export const MATH_TOO_LARGE_TITLE = 'Công thức quá lớn để hiển thị';

/** Formula source as it is drawn: letters typed as base letter + combining mark composed. */
export function formulaSource(latex: string): string {
  return latex.normalize('NFC');
}

// KaTeX's build tree (what renderToString writes out as markup); its typings leave it out.
interface BuildNode {
  classes?: string[];
  children?: BuildNode[];
  height?: number;
  depth?: number;
  width?: number | null;
  italic?: number;
  text?: string;
  style?: Partial<Record<StyleKey, string>>;
}
type StyleKey =
  'marginLeft' | 'marginRight' | 'paddingLeft' | 'width' | 'minWidth' | 'verticalAlign' | 'bottom';
interface BuiltFormula extends BuildNode {
  toMarkup(): string;
}
interface KatexBuild {
  __parse(latex: string, options: KatexOptions): unknown[];
  __renderToDomTree(latex: string, options: KatexOptions): BuiltFormula;
  __renderToHTMLTree(latex: string, options: KatexOptions): BuiltFormula;
}
const build = katex as unknown as KatexBuild;

// Commands by which a formula defines its own macros; a formula without them expands only
// KaTeX's own, which stay about as large as what they replace.
const DEFINES_MACROS =
  /\\(?:[egx]?def|let|futurelet|(?:re)?newcommand|providecommand)(?![a-zA-Z])/u;

/**
 * Whether a formula's own macros expand it into more parts than any source could hold. Its
 * expansion is bounded as it grows, so finding out never takes long.
 */
function outgrowsSource(source: string, options: KatexOptions): boolean {
  if (!DEFINES_MACROS.test(source)) return false;
  let tree: unknown[];
  try {
    tree = build.__parse(source, { ...options, ...FORMULA_LIMITS });
  } catch (error) {
    return isTooLargeError(error); // otherwise it fails on its own
  }
  let parts = 0;
  const pending: unknown[] = [tree];
  while (pending.length > 0) {
    const node = pending.pop();
    if (typeof node !== 'object' || node === null) continue;
    if (Array.isArray(node)) {
      for (const item of node) pending.push(item);
      continue;
    }
    if ('type' in node && ++parts > MAX_FORMULA_PARTS) return true;
    for (const [key, value] of Object.entries(node)) {
      if (key !== 'loc') pending.push(value); // a location holds the whole lexer
    }
  }
  return false;
}

// Text that KaTeX joins into one symbol carries the width of its first glyph only, and glyphs
// outside KaTeX's fonts carry none; those are counted at a little over an average glyph each.
const GLYPH_EM = 0.6;
const SPACE_EM = 0.25;
const LINE_EM = 1;
const SPACES = /\s/gu;
const UNINKED = /[\s\u200b-\u200d\ufeff\p{M}]/gu;
// Lengths that push what follows (or the box itself) to the left or down.
const REACH = new Set<string>(['marginLeft', 'marginRight', 'verticalAlign', 'bottom']);

function symbolWidth(node: BuildNode, text: string): number {
  const own = node.width ?? 0;
  if (text.length <= 1) return own || (text.replace(UNINKED, '') ? GLYPH_EM : 0);
  const glyphs = text.replace(UNINKED, '').length;
  const spaces = text.match(SPACES)?.length ?? 0;
  return glyphs * Math.max(own, GLYPH_EM) + spaces * SPACE_EM;
}

/** Horizontal reach of one stretch, and what no drawing may do anywhere inside it. */
class Reach {
  left = 0;
  right = 0;
  breaks = 0;
  nesting = 0;
  tooFar = false;

  /** Lays `node` out from `x` (in the stretch's ems); returns where what follows starts. */
  across(node: BuildNode, x: number, scale: number, level: number): number {
    const classes = node.classes;
    if (!classes) return x; // inside an SVG image: its box is the span around it
    if (level > this.nesting) this.nesting = level;
    const k = classes.includes('katex-sizing') ? scale * resize(classes) : scale;
    // Most nodes have no style at all; read only the lengths that are there.
    let before = 0;
    let after = 0;
    let padding = 0;
    let width: number | undefined;
    let least = 0;
    for (const key in node.style) {
      const length = ems(node.style[key as StyleKey]);
      if (length < -MAX_FORMULA_SIZE_EM && REACH.has(key)) this.tooFar = true;
      if (key === 'marginLeft') before = length;
      else if (key === 'marginRight') after = length;
      else if (key === 'paddingLeft') padding = length;
      else if (key === 'width') width = length;
      else if (key === 'minWidth') least = length;
    }
    const start = x + before * k;
    let end: number;
    if (width !== undefined) end = start + width * k;
    else if (typeof node.text === 'string') {
      end = start + (symbolWidth(node, node.text) + (node.italic ?? 0)) * k;
    } else if (typeof node.width === 'number') end = start + node.width * k;
    else if (classes.includes('vlist')) {
      // Stacked rows start at the same place.
      end = start;
      for (const row of node.children ?? []) {
        end = Math.max(end, this.across(row, start, k, level + 1));
      }
    } else {
      let cursor = start + padding * k;
      for (const child of node.children ?? []) cursor = this.across(child, cursor, k, level + 1);
      // A lap draws its content without taking room.
      const lap = classes.includes('llap') || classes.includes('rlap') || classes.includes('clap');
      end = lap ? start : cursor;
      if (classes.includes('katex-newline')) this.breaks += 1;
    }
    end = Math.max(end, start + least * k);
    if (start < this.left) this.left = start;
    if (end > this.right) this.right = end;
    return end + after * k;
  }
}

/**
 * Whether KaTeX's drawing of a formula of `sourceLength` characters stays within the bounds
 * above: its lines together no taller, no stretch that cannot wrap wider, the whole no longer
 * on one line, nested no deeper, and nothing pushed further left or down than the size cap.
 */
function fitsBounds(formula: BuildNode, sourceLength: number): boolean {
  if (formula.classes?.includes('katex-error')) return true; // drawn as its source
  const html = (formula.children ?? []).find((c) => c.classes?.includes('katex-html'));
  if (!html) return true;
  const widest = Math.max(MAX_FORMULA_WIDTH_EM, sourceLength * MAX_FORMULA_WIDTH_PER_CHARACTER_EM);
  let height = 0;
  let line = 0;
  let length = 0;
  for (const part of html.children ?? []) {
    if (part.classes?.includes('katex-newline')) {
      height += line;
      line = 0;
      continue;
    }
    const reach = new Reach();
    reach.across(part, 0, 1, 3);
    const tall = (part.height ?? 0) + (part.depth ?? 0);
    const width = reach.right - reach.left;
    // A line break inside a stretch starts another line of (at most) the same height; a line
    // of the page is never less than about an em of the formula tall.
    line = Math.max(line, Math.max(tall, LINE_EM) * (reach.breaks + 1));
    length += width;
    if (
      reach.tooFar ||
      reach.left < -MAX_FORMULA_SIZE_EM ||
      reach.nesting > MAX_FORMULA_NESTING ||
      width > widest ||
      length > MAX_FORMULA_LINE_EM ||
      height + line > MAX_FORMULA_HEIGHT_EM
    ) {
      return false;
    }
  }
  return true;
}

// Why each formula shown as its source was refused: finding out means laying it out again,
// and its label is asked for each time a view of it mounts. The most recent REFUSALS_KEPT.
const REFUSALS_KEPT = 2000;
const refusals = new Map<string, string>();

function refused(source: string, title: string): null {
  refusals.delete(source);
  refusals.set(source, title);
  if (refusals.size > REFUSALS_KEPT) refusals.delete(refusals.keys().next().value!);
  return null;
}

const failedTitle = (error: unknown) =>
  isTooLargeError(error) ? MATH_TOO_LARGE_TITLE : MATH_ERROR_TITLE;

/** A formula as KaTeX draws it within the bounds above. */
export interface DrawnFormula {
  markup: string;
  /**
   * Its widest stretch that may not fit a narrow column, when the formula can be drawn again
   * with its wide parts stacked (`stackedDrawings`); else null.
   */
  widest: Widest | null;
}

/**
 * KaTeX's drawing of a formula, or null when it does not parse (with `throwOnError`), is too
 * long to draw (KaTeX is not called at all), expands into too many parts (it is not laid out)
 * or would draw beyond the bounds above.
 */
export function drawFormula(latex: string, options: KatexOptions): DrawnFormula | null {
  const source = formulaSource(latex);
  if (source.length > MAX_FORMULA_LENGTH || outgrowsSource(source, options)) {
    return refused(source, MATH_TOO_LARGE_TITLE);
  }
  try {
    const formula = build.__renderToDomTree(source, { ...options, ...FORMULA_LIMITS });
    if (!fitsBounds(formula, source.length)) return refused(source, MATH_TOO_LARGE_TITLE);
    const mathml = formula.children?.find((c) => c.classes?.includes('katex-mathml'));
    for (const math of mathml?.children ?? []) composeMathmlWords(math as MathmlNode);
    const widest = markLineBreaks(formula);
    // A formula's own macros are not cut: their source says nothing of what they draw.
    return {
      markup: formula.toMarkup(),
      widest: widest && !DEFINES_MACROS.test(source) ? widest : null,
    };
  } catch (error) {
    return refused(source, failedTitle(error));
  }
}

/** KaTeX markup of a formula, or null when it is not drawn (`drawFormula`). */
export function drawWithinLimits(latex: string, options: KatexOptions): string | null {
  return drawFormula(latex, options)?.markup ?? null;
}

/**
 * In ems: the lines a wide part is stacked into fit the A4 page's text column (about 25 wide),
 * or a table cell of it (about 13).
 */
export const STACKED_LINE_EMS = [22, 12] as const;

/** A drawing of a formula with its wide parts stacked, and its widest stretch left. */
export interface StackedDrawing {
  markup: string;
  widest: Widest | null;
}

/**
 * The formula drawn again for each of `STACKED_LINE_EMS`, its parts wider than that stacked
 * into lines: those whose widest stretch is narrower than the drawing's before (the first's
 * is `widest`), each narrower than the one before.
 */
export function stackedDrawings(
  latex: string,
  options: KatexOptions,
  widest: Widest,
): StackedDrawing[] {
  const source = formulaSource(latex);
  const opts = { ...options, ...FORMULA_LIMITS, throwOnError: true };
  // Pieces are measured as lines of one drawing.
  const measure = (pieces: readonly string[]) => {
    try {
      return lineWidths(build.__renderToDomTree(pieces.join(' \\newline '), opts) as DrawnNode);
    } catch {
      return null;
    }
  };
  const out: StackedDrawing[] = [];
  let before: Widest | null = widest;
  for (const stacked of stackedSources(source, STACKED_LINE_EMS, measure)) {
    if (stacked === null || before === null) continue;
    try {
      const drawing = build.__renderToDomTree(stacked, opts);
      if (!fitsBounds(drawing, source.length)) continue;
      const own = markLineBreaks(drawing);
      if (own !== null && own.width >= before.width) continue;
      out.push({ markup: drawing.toMarkup(), widest: own });
      before = own;
    } catch {
      // drawn as it is
    }
  }
  return out;
}

/**
 * Whether a formula is too large to be drawn: too long, expanding into too many parts, or
 * drawing beyond the bounds above.
 * A formula that does not parse is not too large (it fails on its own). The Word export counts
 * a too large formula as a failed one, as the page shows it.
 */
export function isFormulaTooLarge(latex: string): boolean {
  const source = formulaSource(latex);
  const known = refusals.get(source);
  if (known !== undefined) return known === MATH_TOO_LARGE_TITLE;
  const options: KatexOptions = {
    displayMode: false,
    strict: 'ignore',
    throwOnError: true,
    trust: false,
    ...FORMULA_LIMITS,
  };
  if (source.length > MAX_FORMULA_LENGTH || outgrowsSource(source, options)) {
    refused(source, MATH_TOO_LARGE_TITLE);
    return true;
  }
  try {
    const formula = build.__renderToHTMLTree(source, options);
    if (fitsBounds(formula, source.length)) return false;
    refused(source, MATH_TOO_LARGE_TITLE);
    return true;
  } catch (error) {
    refused(source, failedTitle(error));
    return isTooLargeError(error);
  }
}

/**
 * The label of a formula that is shown as its source: too large, or not written right. Worked
 * out once: the drawing that refused the formula keeps it.
 */
export function mathErrorTitle(latex: string): string {
  return (
    refusals.get(formulaSource(latex)) ??
    (isFormulaTooLarge(latex) ? MATH_TOO_LARGE_TITLE : MATH_ERROR_TITLE)
  );
}
