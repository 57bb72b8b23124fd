// KaTeX draws a stack (a fraction, scripts, limits, a root, an accent) as a table cell of
// rows, each a block of no height moved to its place with `position: relative; top`. The
// engine keeps a layer for every positioned box and walks them all again on every scroll step
// and every layout of the page: a plan of 2,000 formulas held tens of thousands, and scrolling
// it froze the page for seconds. So a drawing's rows are placed in the flow instead: each row's
// top margin moves it by the difference to the row before, and an empty row after the last
// brings the stack back to no height, so the cell lays out and draws as before. (A row's
// bottom margin is zero and it holds lines, so the margin between two rows is the next one's
// top margin; the cell, a formatting context of its own, keeps its first and last margins.)
// The same holds for what KaTeX positions only to move it: an accent moved sideways is moved
// by margins, a delimiter or big operator moved up or down by its baseline. The page's style
// sheet then lays the formula, rows, stacks and groups out unpositioned (rich-doc.css).
// A picture (stretched accents, tall delimiters) is placed against its nearest positioned box:
// where that is one of those, that box keeps its position, given inline.

const TAG = /<span\b([^>]*)>|<\/span>|<svg\b/g;
const STYLE = /\bstyle="([^"]*)"/;
const TOP = /(^|;)top:(-?\d*\.?\d+)em(;|$)/;
const CLASS = /\bclass="([^"]*)"/;
/** Boxes KaTeX's style sheet positions that the page's leaves positioned. */
const POSITIONED =
  /(?:^| )(?:clap|llap|rlap|katex-rule|katex-stretchy|hide-tail|halfarrow-left|halfarrow-right|brace-left|brace-center|brace-right|cd-vert-arrow|cd-label-left|cd-label-right)(?: |$)/;
/** Boxes KaTeX's style sheet positions that the page's lays out in the flow (with the rows). */
const UNPOSITIONED = /(?:^| )(?:katex|katex-base|vlist)(?: |$)/;
/** Boxes KaTeX positions to move them by their `top`: moved by their baseline instead (the
    strut of their line holds them either way). */
const SHIFTED = /(?:^| )(?:delimcenter|op-symbol)(?: |$)/;
/** An accent's box, moved sideways by its `left`: by margins instead, which move it as far. */
const ACCENT = /(?:^| )accent-body(?: |$)/;
const LEFT = /(^|;)left:(-?\d*\.?\d+)em(;|$)/;

/** An em length as KaTeX writes it (at most five decimals, no trailing zeros). */
const em = (value: number) => `${Number(value.toFixed(5))}em`;

interface Open {
  /** A stack cell: the `top` of its last row moved so far, in ems. */
  stack?: { top: number };
  /** Positioned by KaTeX: as it stays (`kept`), or at `part` of the output, in the flow. */
  positioned?: { kept: true } | { kept: false; part: number; tag?: string };
}

/** An opening tag with `position: relative` given inline, as KaTeX's style sheet gave it. */
function keepPosition(tag: string): string {
  return STYLE.test(tag)
    ? tag.replace(STYLE, (_, style: string) => `style="position:relative;${style}"`)
    : tag.replace(/^<span\b/, '<span style="position:relative"');
}

/** An inline style without a position and a `top` of nothing. */
function unshifted(style: string): string {
  return style
    .replace(/(^|;)position:relative(?=;|$)/, '$1')
    .replace(TOP, '$1')
    .replace(/;{2,}/g, ';')
    .replace(/^;|;$/g, '');
}

/** KaTeX markup with the rows of its stacks placed by margins instead of by position. */
export function stacksInFlow(markup: string): string {
  const open: Open[] = [];
  const parts: string[] = [];
  let from = 0;
  for (const m of markup.matchAll(TAG)) {
    const at = m.index;
    if (m[0] === '<svg') {
      // Its box stays where KaTeX placed it: against the nearest positioned box.
      let holder: Open['positioned'];
      for (let i = open.length - 1; i >= 0 && !holder; i--) holder = open[i].positioned;
      if (holder && !holder.kept) {
        // An accent moved by margins goes back to its own move.
        parts[holder.part] = keepPosition(holder.tag ?? parts[holder.part]);
        Object.assign(holder, { kept: true });
      }
      continue;
    }
    parts.push(markup.slice(from, at));
    from = at + m[0].length;
    if (m[1] === undefined) {
      // A closing tag: a stack whose rows moved ends with the row that takes it back.
      const closed = open.pop();
      if (closed?.stack && closed.stack.top !== 0) {
        parts.push(`<span style="margin-top:${em(-closed.stack.top)}"></span>`);
      }
      parts.push(m[0]);
      continue;
    }
    const attributes = m[1];
    const parent = open.at(-1)?.stack;
    const style = STYLE.exec(attributes);
    const top = parent && style ? TOP.exec(style[1]) : null;
    let tag = m[0];
    if (parent && style && top) {
      const value = Number(top[2]);
      const moved = style[1].replace(TOP, `$1margin-top:${em(value - parent.top)}$3`);
      parent.top = value;
      tag = tag.replace(style[0], `style="${moved}"`);
    }
    const classes = CLASS.exec(attributes)?.[1] ?? '';
    const entry: Open = {};
    if (/(?:^| )vlist(?: |$)/.test(classes)) entry.stack = { top: 0 };
    if (parent || UNPOSITIONED.test(classes)) {
      entry.positioned = { kept: false, part: parts.length };
    } else if (ACCENT.test(classes)) {
      const left = style ? LEFT.exec(style[1]) : null;
      const original = tag;
      if (left) {
        const value = Number(left[2]);
        const margins = `$1margin-left:${em(value)};margin-right:${em(-value)}$3`;
        tag = tag.replace(style![0], `style="${style![1].replace(LEFT, margins)}"`);
      }
      entry.positioned = { kept: false, part: parts.length, tag: original };
    } else if (SHIFTED.test(classes)) {
      const shift = style ? TOP.exec(style[1]) : null;
      const original = /position:/.test(style?.[1] ?? '') ? tag : keepPosition(tag);
      if (style) {
        const down = shift ? Number(shift[2]) : 0;
        const moved = [unshifted(style[1]), down !== 0 ? `vertical-align:${em(-down)}` : '']
          .filter(Boolean)
          .join(';');
        tag = tag.replace(style[0], `style="${moved}"`);
      }
      entry.positioned = { kept: false, part: parts.length, tag: original };
    } else if (POSITIONED.test(classes) || /position:/.test(style?.[1] ?? '')) {
      entry.positioned = { kept: true };
    }
    parts.push(tag);
    open.push(entry);
  }
  parts.push(markup.slice(from));
  return parts.join('');
}
