// A formula wider than its column, printed as several equations. LibreOffice sets an equation
// as one box that never breaks and cuts it off at the column's edge, so such a formula is cut
// where text would break: after its top-level relations, operators and list separators (never
// inside a bracket, nor inside the operand of a sum or an integral), between the bracketed
// factors of a product, and between the words of a top-level \text. Its stretches are packed
// into lines as wide as the column, each line one equation that starts a line of its own (the
// paragraph's line setting ends the line before it with a break, which is not stretched);
// the first line takes what fits beside the text before the formula.
// A formula that fits its column stays one equation. What still cannot fit (a long radicand,
// a group in brackets or in braces, a fraction) is stacked: its content is cut the same way
// into lines set one under the other, each line after the first opening with the operator it
// was cut at, or the line before ending with its separator.
// LibreOffice sets every equation at a size of its own (12 pt), whatever the size of the text,
// of the paragraph or of the equation's runs, so a smaller size does not make it fit there.
import type { ParagraphChild } from 'docx';
import {
  formulaMathml,
  isFence,
  rowText,
  rowToWordMath,
  type FormulaConversion,
} from './latex-to-word-math';
import { evenLines, packed } from '../richdoc/even-lines';
import type { Extent } from './line-setting';
import { COLUMN_GAP_EM, mathmlWidth, RELATIONS, textWidth } from './mathml-width';
import { MAX_EQUATION_ROWS, officeMath, textRun, withRunSize, type OmmlNode } from './omml';

/** Twips of one em of an equation: the document's 13 pt. */
export const EM_TWIPS = 260;
/** The document's 13 pt, in half-points. */
const BODY_SIZE = 26;
/** The smallest size a stretch is set at, in half-points: 8 pt, still read with ease. */
export const LEAST_SIZE = 16;
/** A formula is taken as this much wider than its estimate before it is found to fit. */
const WIDTH_MARGIN = 1.05;

/** Twips a formula, or a stretch of one, `ems` wide takes at the document's size. */
const twips = (ems: number) => ems * WIDTH_MARGIN * EM_TWIPS;

/** Parts of the formula being printed that do not fit their column even at `LEAST_SIZE`. */
let overflows = 0;

/** The size (half-points) at which `ems` fit `width` twips; none when they fit as they are. */
function fittingSize(ems: number, width: number): number | undefined {
  if (twips(ems) <= width) return undefined;
  const size = Math.floor((BODY_SIZE * width) / twips(ems));
  if (size >= LEAST_SIZE) return size;
  overflows += 1;
  return LEAST_SIZE;
}

/**
 * An equation's content, built at the size that fits `width` when it does not fit as is, but
 * never below `LEAST_SIZE`: the last resort for what cannot be stacked (a wide matrix, one long
 * word), which Word honours and LibreOffice does not.
 */
function sizedToFit(ems: number, width: number, build: () => OmmlNode[]): OmmlNode {
  const size = fittingSize(ems, width);
  return officeMath(size === undefined ? build() : withRunSize(size, build));
}

const SIGNS = new Set([...'+−-±∓']);
const PRODUCTS = new Set([...'×÷⋅·∗∘∪∩∖']);
/** Separators of a list, which end a line as they do in text. */
const SEPARATORS = new Set([',', ';']);
const OPENING = new Set([...'([{⟨']);
const CLOSING = new Set([...')]}⟩']);
const SCRIPTED = new Set(['msub', 'msup', 'msubsup', 'munder', 'mover', 'munderover']);
const SUM_SIGNS = new Set(['∑', '∏', 'lim', 'max', 'min', 'sup', 'inf']);
const INTEGRAL = '∫';

const textOf = (el: Element | undefined) =>
  (el?.textContent ?? '').replace(/[\u2061-\u2064]/gu, '').trim();
/** A plain operator or bracket: an `mo` of its own, not a \left…\right fence. */
const sign = (el: Element | undefined) =>
  el?.localName === 'mo' && el.children.length === 0 && !isFence(el) ? textOf(el) : '';

/** One equation of a formula printed in several: its parts, and the operator that ends it. */
interface Stretch {
  /** Elements of the top row, and words of a text. */
  parts: (Element | string)[];
  /** Written as text: LibreOffice reads a trailing sign as a sum missing its second term. */
  ends?: string;
  /** The operator element `ends` was read from. */
  cutAt?: Element;
  /** Cut between two factors of a product: the next line opens with the next factor. */
  product?: boolean;
}

/** What a top-level element opens: a sum's or a limit's operand, or an integral's. */
function operandOf(el: Element): 'sum' | 'integral' | null {
  if (!SCRIPTED.has(el.localName)) return null;
  const base = textOf(el.children[0]);
  if (base === INTEGRAL) return 'integral';
  return SUM_SIGNS.has(base) ? 'sum' : null;
}

const TEXT_PARTS = new Set(['mtext', 'mover', 'mrow']);
// Only a text or a space converts to text: a part without one is not converted to find out.
const isText = (el: Element) =>
  TEXT_PARTS.has(el.localName) &&
  (el.localName === 'mtext' || el.querySelector('mtext, mspace') !== null) &&
  rowText([el]) !== null;

/**
 * How many elements from `start` make up a text of several words (KaTeX writes a text as
 * pieces and accented letters), and its words; null when none starts there.
 */
function textAt(row: readonly Element[], start: number): { count: number; words: string[] } | null {
  let end = start;
  while (end < row.length && isText(row[end])) end += 1;
  const text = end > start ? rowText(row.slice(start, end)) : null;
  if (text === null || !/\S\s+\S/u.test(text)) return null;
  const words = text.split(/\s+/u);
  // A space at an edge keeps the word beside it apart from the formula.
  if (words[0] === '') words[0] = ' ';
  if (words.at(-1) === '') words[words.length - 1] = ' ';
  return { count: end - start, words };
}

/** A separator of a list; not a decimal comma, as in 2,5. */
const separates = (row: readonly Element[], i: number) =>
  SEPARATORS.has(sign(row[i])) &&
  !(sign(row[i]) === ',' && row[i - 1]?.localName === 'mn' && row[i + 1]?.localName === 'mn');

/** What ends a stretch, written as text: a separator closes up to what it follows. */
const endingOf = (stretch: Stretch) =>
  !stretch.ends ? '' : SEPARATORS.has(stretch.ends) ? stretch.ends : ` ${stretch.ends}`;

/** A factor in brackets (plain, or \left…\right) ends at `el`, also one with a script. */
const closesFactor = (el: Element | undefined) =>
  el !== undefined &&
  (CLOSING.has(closingSign(el)) ||
    fenced(el) ||
    (SCRIPTED.has(el.localName) && fenced(el.children[0])));
const opensFactor = (el: Element) => OPENING.has(sign(el)) || fenced(el);

/** The stretches a top row is cut into where a line may break. */
function stretchesOf(row: readonly Element[]): Stretch[] {
  const stretches: Stretch[] = [{ parts: [] }];
  const current = () => stretches[stretches.length - 1];
  const cut = (cutAt?: Element) => {
    current().ends = cutAt && sign(cutAt);
    current().cutAt = cutAt;
    stretches.push({ parts: [] });
  };
  const cutProduct = () => {
    current().product = true;
    stretches.push({ parts: [] });
  };
  let depth = 0;
  let operand: 'sum' | 'integral' | null = null;
  let operandBefore = false; // what stands before is an operand, not an operator
  for (let i = 0; i < row.length; i++) {
    const el = row[i];
    const t = sign(el);
    const last = i === row.length - 1;
    // (x - 1)(x - 2): a product may break between its bracketed factors, outside a sum's operand.
    if (depth === 0 && operand === null && opensFactor(el) && closesFactor(row[i - 1])) {
      cutProduct();
    }
    if (OPENING.has(t)) depth += 1;
    else if (CLOSING.has(t) || (SCRIPTED.has(el.localName) && CLOSING.has(sign(el.children[0])))) {
      depth = Math.max(0, depth - 1);
    }
    const text = depth === 0 ? textAt(row, i) : null;
    if (text) {
      // Inner words stand alone; the first and the last keep with what touches them.
      text.words.forEach((word, w) => {
        if (w > 0) cut();
        if (word !== ' ') current().parts.push(word);
      });
      operandBefore = true;
      i += text.count - 1;
      continue;
    }
    const relation = RELATIONS.has(t);
    const breaks =
      depth === 0 &&
      !last &&
      operandBefore &&
      (relation ||
        ((SIGNS.has(t) || separates(row, i)) && operand !== 'integral') ||
        (PRODUCTS.has(t) && operand === null));
    if (breaks) {
      cut(el);
      operand = null;
      operandBefore = false;
      continue;
    }
    current().parts.push(el);
    // A relation ends any operand; an integral's ends with its differential, d x.
    const differential = operand === 'integral' && el.localName === 'mi' && textOf(el) === 'd';
    if (relation || differential) operand = null;
    operand = operandOf(el) ?? operand;
    operandBefore = t === '' || CLOSING.has(t);
  }
  return stretches.filter((s) => s.parts.length > 0 || s.ends);
}

// Widths of the parts of the formula being printed, each measured once: stacking weighs the
// same parts again and again. A part is never changed once measured; what is stacked is new.
let measured = new WeakMap<Element, number>();
function widthOf(el: Element): number {
  let width = measured.get(el);
  if (width === undefined) measured.set(el, (width = mathmlWidth(el)));
  return width;
}

const stretchWidth = (stretch: Stretch) =>
  stretch.parts.reduce((w, p) => w + (typeof p === 'string' ? textWidth(p) : widthOf(p)), 0) +
  textWidth(endingOf(stretch));

/** One stretch as an equation's content. */
function objectsOf(stretch: Stretch): OmmlNode[] {
  const out: OmmlNode[] = [];
  let elements: Element[] = [];
  const flush = () => {
    if (elements.length > 0) out.push(...rowToWordMath(elements));
    elements = [];
  };
  for (const part of stretch.parts) {
    if (typeof part !== 'string') {
      elements.push(part);
      continue;
    }
    flush();
    out.push(textRun(part));
  }
  flush();
  if (stretch.ends) out.push(textRun(endingOf(stretch)));
  return out;
}

/** A table (a piecewise definition) or one group in \left…\right is converted whole. */
function cuttable(row: readonly Element[]): boolean {
  if (row.some((el) => el.localName === 'mtable')) return false;
  return !(row.length >= 2 && isFence(row[0]) && isFence(row[row.length - 1]));
}

// Stacking. A part too wide for its column whose content is a row (a root, a fraction, a
// group, a pair of brackets, what a script, a bar or a brace stands on) gets that row cut as a
// formula's top row is, and the stretches packed into lines of about even width, set as a
// one-column table: Word aligns its lines left, LibreOffice may centre them. A line opens with
// the operator it was cut at, as displayed mathematics breaks, written as text: LibreOffice
// reads an operator that opens a line as a sign of what follows (+1 over 16), and an "=" there
// as an error; a separator ends its line instead. What is built takes the elements themselves:
// the MathML was read for this one formula.

/** Below this many ems a row is not worth stacking. */
const LEAST_LINE_EMS = 2;

const widthOfRow = (row: readonly Element[]) => row.reduce((w, el) => w + widthOf(el), 0);

function mathElement(near: Element, name: string, children: readonly Element[] = []): Element {
  const el = near.ownerDocument.createElementNS(near.namespaceURI, name);
  el.append(...children);
  return el;
}

const fenced = (el: Element) =>
  el.localName === 'mrow' &&
  el.children.length >= 2 &&
  isFence(el.children[0]) &&
  isFence(el.children[el.children.length - 1]);

/** A group's content as a row; a group in \left…\right stays one element. */
const contentRow = (el: Element): Element[] =>
  el.localName === 'mrow' && !fenced(el) ? Array.from(el.children) : [el];
const asElement = (near: Element, row: readonly Element[]) =>
  row.length === 1 ? row[0] : mathElement(near, 'mrow', row);

/** The rows a part holds, and the part built again around other rows. */
interface Holder {
  rows: Element[][];
  rebuild(rows: Element[][]): Element;
}

/** What holds a row of its own; null for what cannot be stacked. */
function holderOf(el: Element): Holder | null {
  const kids = Array.from(el.children);
  // The same element around other rows, then what follows them (a root's degree, scripts).
  const around = (rest: readonly Element[] = []) => ({
    rebuild: (rows: Element[][]) => {
      const out = el.cloneNode(false) as Element;
      out.append(...rows.map((r) => asElement(el, r)), ...rest);
      return out;
    },
  });
  switch (el.localName) {
    case 'msqrt':
      return { rows: [kids.length === 1 ? contentRow(kids[0]) : kids], ...around() };
    case 'mroot':
      return kids.length === 2 ? { rows: [contentRow(kids[0])], ...around([kids[1]]) } : null;
    case 'mfrac':
      return kids.length === 2 ? { rows: kids.map(contentRow), ...around() } : null;
    case 'msub':
    case 'msup':
    case 'msubsup':
    case 'munder':
    case 'mover':
      if (operandOf(el) !== null || kids.length < 2) return null;
      return { rows: [contentRow(kids[0])], ...around(kids.slice(1)) };
    case 'mrow':
      if (fenced(el)) {
        return {
          rows: [kids.slice(1, -1)],
          rebuild: ([row]) => mathElement(el, 'mrow', [kids[0], ...row, kids.at(-1)!]),
        };
      }
      return { rows: [kids], ...around() };
    case 'mstyle':
      return { rows: [kids], ...around() };
    case 'mtable':
      return tableHolder(el);
    default:
      return null;
  }
}

/** A table (a piecewise definition, a system) holds a row in each of its cells. */
function tableHolder(table: Element): Holder {
  // KaTeX sets a cell's content in a style of its own, kept around the new content.
  const cells = Array.from(table.children).map((tr) =>
    Array.from(tr.children).map((td) => {
      const style = td.children.length === 1 && td.children[0].localName === 'mstyle';
      const inner = style ? td.children[0] : td;
      const kids = Array.from(inner.children);
      return { td, style, row: kids.length === 1 ? contentRow(kids[0]) : kids };
    }),
  );
  const shallow = (el: Element, children: readonly Element[]) => {
    const out = el.cloneNode(false) as Element;
    out.append(...children);
    return out;
  };
  return {
    rows: cells.flat().map((cell) => cell.row),
    rebuild: (rows) => {
      let next = 0;
      return shallow(
        table,
        cells.map((tr, r) =>
          shallow(
            table.children[r],
            tr.map(({ td, style }) => {
              const content = asElement(table, rows[next++]);
              return shallow(td, [style ? shallow(td.children[0], [content]) : content]);
            }),
          ),
        ),
      );
    },
  };
}

/** A stretch's parts as elements: the words of a text become texts again. */
const partElements = (near: Element, stretch: Stretch): Element[] =>
  stretch.parts.map((p) => (typeof p === 'string' ? text(near, p) : p));

function text(near: Element, words: string): Element {
  const el = mathElement(near, 'mtext');
  el.textContent = words;
  return el;
}

/** A row cut into lines at most `limit` ems wide; the row alone when it cannot be cut. */
function linesOf(row: readonly Element[], limit: number): Element[][] {
  const near = row[0];
  const stretches = near && cuttable(row) ? stretchesOf(row) : [];
  if (stretches.length < 2) return [[...row]];
  const widths = stretches.map(stretchWidth);
  const count = (packed(widths, limit).at(-1) ?? 0) + 1;
  if (count < 2 || count > MAX_EQUATION_ROWS) return [[...row]];
  // About even, so that a centred line does not show.
  const lineOf = evenLines(widths, limit);
  const lines: Element[][] = [];
  stretches.forEach((stretch, i) => {
    const before = stretches[i - 1];
    const opens = i === 0 || lineOf[i] !== lineOf[i - 1];
    if (opens) lines.push([]);
    const line = lines[lines.length - 1];
    const cutAt = before?.cutAt;
    const cut = cutAt && sign(cutAt);
    if (before?.product) {
      // Factors stand side by side; a line cut between them opens with the next one.
    } else if (cutAt && !opens) {
      line.push(cutAt);
    } else if (cut && SEPARATORS.has(cut)) {
      lines[lines.length - 2].push(text(near, cut));
    } else if (cut) {
      line.push(text(near, cut));
    } else if (i > 0 && !opens) {
      line.push(text(near, ' '));
    }
    line.push(...partElements(near, stretch));
  });
  return lines;
}

/** A plain closing bracket's character, also one that carries a script, as in (x + 1)^2. */
const closingSign = (el: Element) => (SCRIPTED.has(el.localName) ? sign(el.children[0]) : sign(el));

function fence(near: Element, character: string): Element {
  const el = mathElement(near, 'mo');
  el.setAttribute('fence', 'true');
  el.textContent = character;
  return el;
}

/**
 * The parts of `row` as spans of it: an element, or an outermost pair of plain brackets with
 * what they hold, which can be stacked as one group.
 */
function spansOf(row: readonly Element[]): [start: number, end: number][] {
  const spans: [number, number][] = [];
  let start = -1;
  let depth = 0;
  row.forEach((el, i) => {
    if (OPENING.has(sign(el))) {
      if (depth++ === 0) start = i;
    } else if (CLOSING.has(closingSign(el)) && depth > 0 && --depth === 0) {
      spans.push([start, i + 1]);
      return;
    }
    if (depth === 0) spans.push([i, i + 1]);
  });
  // An opening bracket never closed stays as it stands, and so does what follows it.
  if (depth > 0) for (let i = start; i < row.length; i++) spans.push([i, i + 1]);
  return spans;
}

/**
 * A pair of plain brackets and what they hold as one group in \left…\right, so that its
 * content can be stacked between brackets that grow with it. Made of copies: a group that
 * cannot be stacked is dropped, and the row keeps its own elements.
 */
function bracketGroup(span: readonly Element[]): Element {
  const close = span[span.length - 1];
  const group = mathElement(close, 'mrow', [
    fence(close, sign(span[0])),
    ...span.slice(1, -1).map((e) => e.cloneNode(true) as Element),
    fence(close, closingSign(close)),
  ]);
  if (!SCRIPTED.has(close.localName)) return group;
  // A script on the closing bracket belongs to the whole group.
  const scripts = Array.from(close.children).slice(1);
  return mathElement(close, close.localName, [
    group,
    ...scripts.map((e) => e.cloneNode(true) as Element),
  ]);
}

/**
 * `row` within `limit` ems: its widest parts stacked, as far as they can be; `row` itself
 * when none can be.
 */
function fittedRow(row: Element[], limit: number): Element[] {
  const spans = spansOf(row).map(([start, end]) => row.slice(start, end));
  const widths = spans.map(widthOfRow);
  const made: (Element | null)[] = spans.map(() => null);
  const widest = widths.map((_, i) => i).sort((a, b) => widths[b] - widths[a]);
  for (const i of widest) {
    const excess = widths.reduce((sum, w) => sum + w, 0) - limit;
    if (excess <= 0) break;
    const part = spans[i].length === 1 ? spans[i][0] : bracketGroup(spans[i]);
    const fitted = stacked(part, widths[i] - excess);
    if (fitted === part) continue;
    made[i] = fitted;
    widths[i] = widthOf(fitted);
  }
  if (made.every((m) => m === null)) return row;
  return spans.flatMap((span, i) => made[i] ?? span);
}

/**
 * Whether a row's widest stretch, wider than a line, is better stacked where it stands, as in
 * x = a long fraction: what stands beside it takes at most half the room.
 */
function widestBesideRest(row: readonly Element[], room: number): boolean {
  const widths = row.length > 0 && cuttable(row) ? stretchesOf(row).map(stretchWidth) : [];
  const widest = Math.max(0, ...widths);
  const rest = widths.reduce((sum, w) => sum + w, 0) - widest;
  return widest > room - COLUMN_GAP_EM && rest <= room / 2;
}

/**
 * A part within `limit` ems: the rows it holds cut into lines, or their own parts stacked;
 * the part itself when nothing in it can be.
 */
function stacked(el: Element, limit: number): Element {
  const holder = holderOf(el);
  if (!holder) return el;
  const own = widthOf(el) - Math.max(...holder.rows.map(widthOfRow));
  const room = limit - own;
  if (room < LEAST_LINE_EMS) return el;
  const rows = holder.rows.map((row) => {
    if (widthOfRow(row) <= room) return row;
    const lines = widestBesideRest(row, room) ? [] : linesOf(row, room - COLUMN_GAP_EM);
    if (lines.length < 2) return fittedRow(row, room);
    // Each line in a row of its own: a cell that opens with a style reads as a display-style
    // table, which is no matrix.
    const cell = (line: Element[]) =>
      mathElement(el, 'mtd', [mathElement(el, 'mrow', fittedRow(line, room - COLUMN_GAP_EM))]);
    const table = mathElement(
      el,
      'mtable',
      lines.map((line) => mathElement(el, 'mtr', [cell(line)])),
    );
    table.setAttribute('columnalign', 'left');
    return [table];
  });
  return rows.every((row, i) => row === holder.rows[i]) ? el : holder.rebuild(rows);
}

/** One equation of a stretch, its parts stacked when it is wider than `width` twips. */
function fitted(stretch: Stretch, width: number): { math: OmmlNode; ems: number } {
  const ends = textWidth(endingOf(stretch));
  const elements = stretch.parts.filter((p): p is Element => typeof p !== 'string');
  const made =
    twips(stretchWidth(stretch)) > width && elements.length === stretch.parts.length
      ? { ...stretch, parts: fittedRow(elements, width / (WIDTH_MARGIN * EM_TWIPS) - ends) }
      : stretch;
  const ems = stretchWidth(made);
  return { math: sizedToFit(ems, width, () => objectsOf(made)), ems };
}

/** Stretches set one after another on a line, as one stretch. */
function joined(line: readonly Stretch[]): Stretch {
  if (line.length === 1) return line[0];
  const parts: (Element | string)[] = [];
  const add = (part: Element | string) => {
    const last = parts.at(-1);
    if (typeof part === 'string' && typeof last === 'string') parts[parts.length - 1] += part;
    else parts.push(part);
  };
  line.forEach((stretch, i) => {
    const before = line[i - 1];
    // Where it was cut: its operator as written, nothing between factors, a space between words.
    if (before?.cutAt) add(before.cutAt);
    else if (before && !before.product) add(' ');
    stretch.parts.forEach(add);
  });
  const { ends, cutAt, product } = line[line.length - 1];
  return { parts, ends, cutAt, product };
}

/**
 * The stretches packed into lines as full as `room` ems allow; the first line takes what fits
 * in the `first` ems left beside the text before the formula, when it is set there.
 */
function packedLines(
  stretches: readonly Stretch[],
  room: number,
  first: number,
): { lines: Stretch[][]; besideText: boolean } {
  const widths = stretches.map(stretchWidth);
  const lines: Stretch[][] = [];
  let i = 0;
  while (i < stretches.length && stretchWidth(joined(stretches.slice(0, i + 1))) <= first) i++;
  const besideText = i > 0;
  if (besideText) lines.push(stretches.slice(0, i));
  let width = 0;
  for (let opens = true; i < stretches.length; i++, opens = false) {
    // A line keeps an em for operators set between its stretches.
    if (opens || width + widths[i] > room - 1) {
      lines.push([]);
      width = 0;
    }
    lines[lines.length - 1].push(stretches[i]);
    width += widths[i];
  }
  return { lines, besideText };
}

/** Word sets an equation at the text's 13 pt, LibreOffice at 12 pt. */
const LIBREOFFICE_SIZE = 12 / 13;
/** A formula prints at least this share of its estimate (limits and brackets are estimated wide). */
const LEAST_SHARE = 0.6;

/** How wide an equation estimated `ems` wide prints: at most in Word, at least in LibreOffice. */
function extentOf(ems: number): Extent {
  return { hi: ems * WIDTH_MARGIN, lo: ems * LIBREOFFICE_SIZE * LEAST_SHARE };
}

/** An equation as set in its paragraph. */
export interface EquationPiece {
  math: ParagraphChild;
  extent: Extent;
  /** A line of a cut formula: it starts a line of its own. */
  opensLine: boolean;
}

/**
 * What prints a converted formula in a column `width` twips wide: the one equation when it
 * fits, else an equation for each of its lines, each stacked when it still does not fit; the
 * first line takes what fits in the `left` ems the line it starts on has left (null at a
 * line's start). Parts that fit their column even at the least size are added to `counter`.
 */
export function equationPieces(
  latex: string,
  conversion: Extract<FormulaConversion, { ok: true }>,
  width: number,
  left: number | null,
  counter: { overflows: number },
): EquationPiece[] {
  const room = width / (WIDTH_MARGIN * EM_TWIPS);
  const math = conversion.math as unknown as ParagraphChild;
  if (twips(conversion.width) <= width) {
    return [{ math, extent: extentOf(conversion.width), opensLine: false }];
  }
  const whole = [{ math, extent: extentOf(room), opensLine: true }];
  // The row the walker converts first: the formula's whole content.
  measured = new WeakMap();
  overflows = 0;
  const top = formulaMathml(latex)?.querySelector('semantics')?.children[0];
  if (!top) return whole;
  try {
    const row = top.localName === 'mrow' ? Array.from(top.children) : [top];
    const stretches = cuttable(row) ? stretchesOf(row) : [];
    const { lines, besideText } =
      stretches.length < 2
        ? { lines: [[{ parts: [top] }]], besideText: false }
        : packedLines(stretches, room, (left ?? 0) / WIDTH_MARGIN);
    const pieces = lines.map((line, i): EquationPiece => {
      const { math, ems } = fitted(joined(line), width);
      return {
        math: math as unknown as ParagraphChild,
        extent: extentOf(Math.min(room, ems)),
        opensLine: i > 0 || !besideText,
      };
    });
    counter.overflows += overflows;
    return pieces;
  } catch {
    return whole;
  }
}
