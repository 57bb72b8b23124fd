// How a drawn formula keeps within the line it stands in. KaTeX ends a stretch of an inline
// formula after each top-level relation and operator, and the page breaks lines between
// stretches as TeX would; a stretch is also ended between the bracketed factors of a product,
// where the Word export cuts it too. Two kinds of stretch still cannot break: a top-level
// \text, whose spaces KaTeX writes as no-break spaces inside one box that never wraps, and a
// stretch with no top-level break in it (a long radicand, a bracket, a matrix). The first is
// made to wrap between its words, each kept whole; the second is drawn smaller when it is wider
// than its paragraph, down to a size that still reads, and a drawing with it stacked into lines
// (formula-stacking.ts) is shown instead where it would have to be smaller (rich-doc.css); what
// still does not fit stays whole.

/** A node of KaTeX's build tree, as far as this reads it. */
export interface DrawnNode {
  classes?: string[];
  children?: DrawnNode[];
  text?: string;
  width?: number | null;
  italic?: number;
  style?: object;
}

/**
 * In ems: a stretch this wide may not fit a narrow column (a table cell of the A4 page holds
 * about 13, a list in it 12); narrower ones are left as KaTeX draws them. Its paragraph then
 * lays out as a size container, which costs the engine a layout of its own (WebKit: about half
 * a millisecond a paragraph), so only stretches that may need it are marked.
 */
export const MAY_NOT_FIT_EM = 10;

// Font sizes of KaTeX's size classes (size1 … size11), relative to the normal size.
const SIZES = [0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.2, 1.44, 1.728, 2.074, 2.488];
// Text that KaTeX joins into one symbol carries the width of its first glyph only, and glyphs
// outside its fonts carry none: those are taken at an average glyph of the page's serif font.
const GLYPH_EM = 0.55;
const SPACE_EM = 0.25;
const SPACES = /[\s\u00a0]/gu;
const UNINKED = /[\s\u00a0\u200b-\u200d\ufeff\p{M}]/gu;

// Room KaTeX's style sheet gives by class, which its build tree does not carry, in ems of the
// node's font.
const CLASS_WIDTHS_EM: Record<string, number> = {
  nulldelimiter: 0.12,
  'x-arrow-pad': 1,
  boxpad: 0.6,
  'cancel-pad': 0.4,
  anglpad: 0.83334,
};

/** A KaTeX length in ems; nothing for any other unit. */
export function ems(length: unknown): number {
  return typeof length === 'string' && length.endsWith('em') ? parseFloat(length) || 0 : 0;
}

/** The factor by which a sizing span changes the font size inside it. */
export function resize(classes: readonly string[]): number {
  let from = 0;
  let to = 0;
  for (const c of classes) {
    if (c.startsWith('reset-size')) from = Number(c.slice(10));
    else if (c.startsWith('size')) to = Number(c.slice(4));
  }
  return (from && to && (SIZES[to - 1] ?? 1) / (SIZES[from - 1] ?? 1)) || 1;
}

function symbolWidth(node: DrawnNode, text: string): number {
  const own = node.width ?? 0;
  const glyphs = text.replace(UNINKED, '').length;
  const spaces = text.match(SPACES)?.length ?? 0;
  if (glyphs + spaces <= 1) return own || glyphs * GLYPH_EM + spaces * SPACE_EM;
  return glyphs * (own || GLYPH_EM) + spaces * SPACE_EM;
}

/** Lays `node` out from `x`, in ems of the formula's font; returns where what follows starts. */
function across(node: DrawnNode, x: number, scale: number): number {
  const classes = node.classes;
  if (!classes) return x; // inside an SVG image: its box is the span around it
  const k = classes.includes('katex-sizing') ? scale * resize(classes) : scale;
  const style = (node.style ?? {}) as Record<string, unknown>;
  const start = x + ems(style.marginLeft) * k;
  let end: number;
  if (style.width !== undefined) end = start + ems(style.width) * k;
  else if (typeof node.text === 'string') {
    end = start + (symbolWidth(node, node.text) + (node.italic ?? 0)) * k;
  } else if (typeof node.width === 'number') end = start + node.width * k;
  else if (classes.includes('vlist')) {
    // Stacked rows start at the same place.
    end = start;
    for (const row of node.children ?? []) end = Math.max(end, across(row, start, k));
  } else {
    let cursor = start + ems(style.paddingLeft) * k;
    for (const child of node.children ?? []) cursor = across(child, cursor, k);
    // A lap draws its content without taking room.
    const lap = classes.includes('llap') || classes.includes('rlap') || classes.includes('clap');
    end = lap ? start : cursor;
  }
  for (const c of classes) end += (CLASS_WIDTHS_EM[c] ?? 0) * k;
  end = Math.max(end, start + ems(style.minWidth) * k);
  return end + ems(style.marginRight) * k;
}

// WebKit lays each stacked box (a fraction, a script: an inline table) out a whole number of
// pixels wide: a stretch grows by up to a pixel for each, whatever its size.
const STACK_ROUNDING_PX = 1;

function stackCount(node: DrawnNode): number {
  let n = node.classes?.includes('vlist-t') ? 1 : 0;
  for (const child of node.children ?? []) n += stackCount(child);
  return n;
}

const NO_BREAK_SPACE = /\u00a0/gu;
const WORD_SPACE = /\S[\s\u00a0]+\S/u;

// KaTeX splits a text where its font changes (a letter it has no glyph for), so a space between
// words may stand at the edge of a piece.
function textOf(node: DrawnNode): string {
  return typeof node.text === 'string' ? node.text : (node.children ?? []).map(textOf).join('');
}

/** A node like `like` (a KaTeX span or symbol) with other fields. */
function nodeLike(like: DrawnNode, fields: Partial<DrawnNode>): DrawnNode {
  return Object.assign(
    Object.create(Object.getPrototypeOf(like) as object) as DrawnNode,
    like,
    fields,
  );
}

/**
 * A text group whose words never break inside: each word in a box that does not wrap, the
 * spaces between them ordinary ones, where the page may break lines. KaTeX draws a letter with
 * a tone mark as a stack of its own (an inline block), beside which the engine could otherwise
 * end a line, mid-word ("hã" / "m phanh").
 */
function wordsKeptWhole(group: DrawnNode): void {
  const out: DrawnNode[] = [];
  let word: DrawnNode[] = [];
  const endWord = () => {
    if (word.length > 0) out.push(nodeLike(group, { classes: ['kx-math-word'], children: word }));
    word = [];
  };
  for (const child of group.children ?? []) {
    if (typeof child.text !== 'string') {
      // A letter under its marks, or a part in a font of its own, with its own words.
      if (WORD_SPACE.test(textOf(child))) {
        endWord();
        wordsKeptWhole(child);
        out.push(child);
      } else word.push(child);
      continue;
    }
    const pieces = child.text.replace(NO_BREAK_SPACE, ' ').split(/( +)/u);
    pieces.forEach((piece, i) => {
      if (piece === '') return;
      // Italic correction belongs to the last glyph.
      const italic = i === pieces.length - 1 ? child.italic : 0;
      const node = nodeLike(child, { text: piece, italic });
      if (piece.startsWith(' ')) {
        endWord();
        out.push(node);
      } else word.push(node);
    });
  }
  endWord();
  group.children = out;
}

/**
 * How many plain brackets a part of a stretch opens, closing ones counting down: KaTeX draws
 * brackets side by side, "))", as one symbol, and a bracket with a script holds it first.
 */
function bracketsOf(node: DrawnNode): number {
  const classes = node.classes ?? [];
  const sign = classes.includes('mopen') ? 1 : classes.includes('mclose') ? -1 : 0;
  if (sign === 0) return 0;
  let glyph: DrawnNode | undefined = node;
  while (glyph && typeof glyph.text !== 'string') glyph = glyph.children?.[0];
  return sign * Math.max(1, [...(glyph?.text ?? '')].length);
}

/** How far a stretch opens plain brackets (closing ones count down). */
function bracketDepth(stretch: DrawnNode): number {
  return (stretch.children ?? []).reduce((depth, c) => depth + bracketsOf(c), 0);
}

/**
 * The stretches of a line with those inside plain brackets joined, (x − 1) as one: KaTeX
 * breaks after every operator, but a reader (and Word) keeps a bracket whole. A bracket that
 * is never closed joins nothing.
 */
function bracketsJoined(parts: DrawnNode[]): DrawnNode[] {
  const out: DrawnNode[] = [];
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i];
    let depth = part.classes?.includes('katex-base') ? bracketDepth(part) : 0;
    let end = i;
    while (depth > 0 && end + 1 < parts.length && parts[end + 1].classes?.includes('katex-base')) {
      end += 1;
      depth += bracketDepth(parts[end]);
    }
    if (end === i || depth > 0) {
      out.push(part);
      continue;
    }
    part.children = parts.slice(i, end + 1).flatMap((p) => p.children ?? []);
    out.push(part);
    i = end;
  }
  return out;
}

const has = (node: DrawnNode | undefined, name: string) => node?.classes?.includes(name) === true;

/** A group in \left…\right (a matrix in brackets too), not one with a script. */
const fenced = (node: DrawnNode | undefined) =>
  has(node, 'minner') && has(node!.children?.[0], 'mopen') && has(node!.children?.at(-1), 'mclose');

/** A factor in brackets ends with `node`: a closing bracket or a group, also with a script. */
const closesFactor = (node: DrawnNode) =>
  bracketsOf(node) < 0 || fenced(node) || (has(node, 'minner') && fenced(node.children?.[0]));
const opensFactor = (node: DrawnNode) => bracketsOf(node) > 0 || fenced(node);

const SUM_SIGNS = new Set(['∑', '∏', 'lim', 'max', 'min', 'sup', 'inf']);
const SIGNS = new Set([...'+−-±∓']);
const PRODUCTS = new Set([...'×÷⋅·∗∘∪∩∖']);
const SEPARATORS = new Set([',', ';']);

/** What a part opens: a sum's or a limit's operand (it has limits), or an integral's. */
function operandOf(node: DrawnNode): 'sum' | 'integral' | null {
  if (!has(node, 'mop')) return null;
  const limits = has(node, 'op-limits') || node.children?.some((c) => has(c, 'msupsub'));
  if (!limits) return null;
  // The sign or name is the first operator inside it.
  const pending = [...(node.children ?? [])];
  let sign: DrawnNode | undefined;
  while (!sign && pending.length > 0) {
    const next = pending.shift()!;
    if (has(next, 'mop')) sign = next;
    else pending.push(...(next.children ?? []));
  }
  const name = sign ? textOf(sign) : '';
  if (name === '∫') return 'integral';
  return SUM_SIGNS.has(name) ? 'sum' : null;
}

const spacing = (node: DrawnNode) => has(node, 'mspace') || has(node, 'katex-strut');

/**
 * The stretches of a drawing cut between the bracketed factors of a product, (x + 1)(x + 2),
 * as the Word export cuts it: outside brackets, and not in the operand of a sum, a limit or
 * an integral (which ends at a relation, at an operator outside an integral, and at an
 * integral's differential). Each factor keeps the height of the stretch it stood in.
 */
function factorsApart(parts: DrawnNode[]): DrawnNode[] {
  const out: DrawnNode[] = [];
  let depth = 0;
  let operand: 'sum' | 'integral' | null = null;
  let before: DrawnNode | undefined;
  for (const part of parts) {
    if (!has(part, 'katex-base')) {
      [depth, operand, before] = [0, null, undefined];
      out.push(part);
      continue;
    }
    const children = part.children ?? [];
    const strut = has(children[0], 'katex-strut') ? children.slice(0, 1) : [];
    const pieces: DrawnNode[][] = [[]];
    for (const child of children.slice(strut.length)) {
      const cut = depth === 0 && operand === null && before && closesFactor(before);
      if (cut && opensFactor(child) && pieces.at(-1)!.length > 0) pieces.push([]);
      pieces.at(-1)!.push(child);
      if (spacing(child)) continue;
      before = child;
      depth = Math.max(0, depth + bracketsOf(child));
      const sign = textOf(child);
      const relation = has(child, 'mrel');
      const operator = has(child, 'mbin') || has(child, 'mpunct');
      const breaks =
        depth === 0 &&
        (relation ||
          (operator && (SIGNS.has(sign) || SEPARATORS.has(sign)) && operand !== 'integral') ||
          (operator && PRODUCTS.has(sign) && operand === null));
      const differential = operand === 'integral' && has(child, 'mord') && sign === 'd';
      if (breaks || relation || differential) operand = null;
      else operand = operandOf(child) ?? operand;
    }
    if (pieces.length === 1) {
      out.push(part);
      continue;
    }
    for (const piece of pieces) {
      out.push(nodeLike(part, { classes: [...part.classes!], children: [...strut, ...piece] }));
    }
  }
  return out;
}

const isText = (node: DrawnNode) =>
  node.classes?.includes('text') === true && node.classes.includes('mord');

/** The widest stretch of a drawing that may be drawn smaller: its width in ems, its pixels. */
export interface Widest {
  width: number;
  px: number;
}

/**
 * Joins the top-level stretches of a drawing (KaTeX's build tree, before it is written out)
 * that stand inside plain brackets, cuts them between the bracketed factors of a product, and
 * marks those that cannot break as they are: a stretch
 * holding a top-level text of several words wraps between its words (`kx-math-words`); any
 * other one at least `MAY_NOT_FIT_EM` wide carries its drawn width (`kx-math-wide`;
 * `--kx-math-width` in ems, and `--kx-math-px` that does not shrink with the font), by which
 * the page draws it smaller when it must. Gives the widest of those, if any.
 */
export function markLineBreaks(formula: DrawnNode): Widest | null {
  const html = formula.children?.find((c) => c.classes?.includes('katex-html'));
  if (!html?.children) return null;
  html.children = factorsApart(bracketsJoined(html.children));
  let widest: Widest | null = null;
  for (const part of html.children) {
    if (!part.classes?.includes('katex-base')) continue;
    const texts = (part.children ?? []).filter((c) => isText(c) && WORD_SPACE.test(textOf(c)));
    if (texts.length > 0) {
      for (const text of texts) wordsKeptWhole(text);
      part.classes.push('kx-math-words');
      continue;
    }
    const width = across(part, 0, 1);
    if (width < MAY_NOT_FIT_EM) continue;
    part.classes.push('kx-math-wide');
    // KaTeX writes its style keys out as they are: a custom property passes unchanged.
    const style: Record<string, string> = { ...(part.style as Record<string, string>) };
    style['--kx-math-width'] = width.toFixed(2);
    const px = stackCount(part) * STACK_ROUNDING_PX;
    if (px > 0) style['--kx-math-px'] = `${px}px`;
    part.style = style;
    if (!widest || width > widest.width) widest = { width, px };
  }
  return widest;
}

/** How wide each line of a drawing (its parts between line breaks) is laid out, in ems. */
export function lineWidths(formula: DrawnNode): number[] {
  const html = formula.children?.find((c) => c.classes?.includes('katex-html'));
  const lines = [0];
  for (const part of html?.children ?? []) {
    if (part.classes?.includes('katex-newline')) lines.push(0);
    else lines[lines.length - 1] = across(part, lines[lines.length - 1], 1);
  }
  return lines;
}

/** The least size a stretch is drawn at, against its own: about two thirds still reads. */
export const READABLE_SIZE = 0.67;

/**
 * Which of a formula's drawings is shown in a paragraph `paragraphPx` wide, its font `emPx`:
 * given the widest stretch of each (the whole formula, then those with its wide parts stacked,
 * each narrower), the first whose widest stretch fits at no less than `READABLE_SIZE` (the
 * whole formula, which is drawn smaller to fit) or at its own size (a stacked one), else the
 * last.
 */
export function chosenDrawing(
  widests: readonly (Widest | null)[],
  paragraphPx: number,
  emPx: number,
): number {
  for (let i = 0; i < widests.length - 1; i++) {
    const w = widests[i];
    if (!w || w.width * (i === 0 ? READABLE_SIZE : 1) * emPx + w.px <= paragraphPx) return i;
  }
  return Math.max(0, widests.length - 1);
}
