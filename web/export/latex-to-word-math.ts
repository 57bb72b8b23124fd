// One inline formula as a native Word equation: KaTeX turns the LaTeX into MathML, and the
// walker below turns that tree into Office Math objects. Anything the walker does not know
// fails the conversion; the caller then prints the source in red and counts it.
import katex from 'katex';
import { mathMarkupOf, renderFormula } from '../richdoc/formula-drawing';
import { FORMULA_LIMITS, formulaSource, isFormulaTooLarge } from '../richdoc/formula-limits';
import { DOTLESS, TEXT_MARKS } from '../richdoc/mathml-words';
import { mathmlWidth } from './mathml-width';
import {
  accent,
  applied,
  delimiter,
  equationGrid,
  fraction,
  groupCharacter,
  lowerLimit,
  mathRun,
  nary,
  officeMath,
  overbar,
  radical,
  subscript,
  subSuperscript,
  superscript,
  textRun,
  upperLimit,
  uprightRun,
  type ColumnAlign,
  type LimitPlacement,
  type OmmlNode,
} from './omml';

/** A converted formula carries about how wide it is set, in ems (`mathmlWidth`). */
export type FormulaConversion =
  { ok: true; math: OmmlNode; width: number } | { ok: false; latex: string };

// MathML only, every parse error raised, inline style. `trust` stays off: formula source
// comes from the service and from the teacher. Sizes are capped as the page draws them.
const KATEX_MATHML: katex.KatexOptions = {
  output: 'mathml',
  throwOnError: true,
  strict: 'ignore',
  displayMode: false,
  trust: false,
  ...FORMULA_LIMITS,
};

/** Signs that become n-ary objects; the integral takes Word's own sign (none given). */
const NARY_SIGNS = new Map<string, { sign: string | undefined; placement: LimitPlacement }>([
  ['∑', { sign: '∑', placement: 'undOvr' }],
  ['∫', { sign: undefined, placement: 'subSup' }],
  ['∏', { sign: '∏', placement: 'undOvr' }],
]);

const LIMIT_NAMES = new Set(['lim', 'max', 'min', 'sup', 'inf']);

const OVERBAR_MARKS = new Set(['\u203e', '\u00af', '\u2015', '\u2014']);

/** Over-script text → the accent character Word writes. */
const ACCENT_MARKS = new Map<string, string>([
  ['\u20d7', '\u20d7'],
  ['\u2192', '\u20d7'],
  ['^', '\u0302'],
  ['\u02c6', '\u0302'],
  ['\u02c9', '\u0305'],
  ['\u00af', '\u0305'],
  ['~', '\u0303'],
  ['\u02dc', '\u0303'],
  ['\u02d9', '\u0307'],
  ['\u00a8', '\u0308'],
]);

const DOUBLE_STRUCK_LETTERS: Record<string, string> = {
  R: 'ℝ',
  N: 'ℕ',
  Z: 'ℤ',
  Q: 'ℚ',
  C: 'ℂ',
};

const FENCE_MAP: Record<string, string> = { '\u2223': '|', '\u2225': '\u2016' };

// The spacing commands (\, \; \! …) come out as text of these spaces; KaTeX marks a
// negative one (\!) with an invisible separator.
const SPACING_ONLY = /^[\u2000-\u200a\u205f\u2063]+$/u;
const NEGATIVE_SPACE = '\u2063';

/** A space of `em` ems as space characters (what a reader keeps), widest first. */
function spaceOf(em: number): string {
  let out = '\u2003'.repeat(Math.floor(em));
  const rest = em - Math.floor(em);
  if (rest >= 0.5) out += '\u2002';
  else if (rest >= 0.25) out += '\u2005';
  else if (rest >= 0.15) out += '\u2009';
  else if (rest > 0.05) out += '\u200a';
  return out;
}

const EMS_PER_UNIT: Record<string, number> = { em: 1, ex: 0.431, pt: 0.1, px: 0.0625, mu: 1 / 18 };

/** A MathML length in ems; 0 when absent or unreadable. */
function ems(length: string | null): number {
  const m = /^\s*(-?[\d.]+)\s*([a-z]*)\s*$/u.exec(length ?? '');
  if (!m) return 0;
  const value = Number(m[1]);
  return Number.isFinite(value) ? value * (EMS_PER_UNIT[m[2] || 'em'] ?? 0) : 0;
}

/** Width of an underscore in the document's font, in ems: a drawn blank prints as these. */
const BLANK_EMS_PER_CHARACTER = 0.5;

/**
 * A Vietnamese letter outside \text{} reaches KaTeX as a math symbol: a letter it knows a
 * mark for (á, â, ẫ) becomes a base letter under a stacked mark, one it does not (ả, ơ, đ)
 * a text letter. Every letter of a word that holds such a letter is therefore written as a
 * text letter of its own, \text{đ}\text{á}\text{y}: each stays one group where the letter
 * stood (S_đáy still subscripts only the đ), and the walker joins them into one text run.
 */
const CONTROL_SEQUENCE = /\\(?:[a-zA-Z@]+|[^])/uy;
const LATIN_WORD = /(?:\p{Script=Latin}\p{M}*)+/uy;
const LATIN_LETTER = /\p{Script=Latin}\p{M}*/gu;
const NOT_ASCII = /[^\0-\x7f]/u;

function textLettersOfWords(source: string): string {
  if (!NOT_ASCII.test(source)) return source;
  let out = '';
  let i = 0;
  while (i < source.length) {
    CONTROL_SEQUENCE.lastIndex = i;
    LATIN_WORD.lastIndex = i;
    const command = CONTROL_SEQUENCE.exec(source);
    const word = command ? null : LATIN_WORD.exec(source);
    const taken = command?.[0] ?? word?.[0] ?? source[i];
    out +=
      word && NOT_ASCII.test(taken)
        ? taken.replace(LATIN_LETTER, (letter) => `\\text{${letter}}`)
        : taken;
    i += taken.length;
  }
  return out;
}

/** Source as KaTeX is given it: letters composed, Vietnamese words as text letters. */
function prepared(latex: string): string {
  return textLettersOfWords(latex.normalize('NFC'));
}

class Unconvertible extends Error {}

function fail(what: string): never {
  throw new Unconvertible(what);
}

/** Text that still has to be merged with its neighbours into one text run. */
class TextPiece {
  constructor(readonly text: string) {}
}

type Piece = OmmlNode | TextPiece;

const INVISIBLE_OPERATORS = /[\u2061-\u2064]/gu;

const textOf = (el: Element): string => (el.textContent ?? '').replace(INVISIBLE_OPERATORS, '');
const trimmedText = (el: Element): string => textOf(el).trim();
const childrenOf = (el: Element): Element[] => Array.from(el.children);

function child(el: Element, index: number): Element {
  return el.children[index] ?? fail(`<${el.localName}> without child ${index}`);
}

/**
 * A bracket of \left…\right, which grows with what it holds. A sized one (\bigl(, \Bigr])
 * is marked a fence too but stands among its row's items: it is a plain bracket.
 */
export const isFence = (el: Element | undefined): el is Element =>
  el?.localName === 'mo' && el.getAttribute('fence') === 'true' && !el.hasAttribute('minsize');

function signOf(el: Element, names: { has(text: string): boolean }): string | undefined {
  const first = el.children[0];
  if (!first || !['mo', 'mi', 'mrow'].includes(first.localName)) return undefined;
  const t = trimmedText(first);
  return names.has(t) ? t : undefined;
}

/** Adjacent text pieces become one run of composed letters. */
function finish(pieces: readonly Piece[]): OmmlNode[] {
  const out: OmmlNode[] = [];
  let text: string | null = null;
  for (const p of pieces) {
    if (p instanceof TextPiece) {
      text = (text ?? '') + p.text;
      continue;
    }
    if (text !== null) out.push(textRun(text.normalize('NFC')));
    text = null;
    out.push(p);
  }
  if (text !== null) out.push(textRun(text.normalize('NFC')));
  return out;
}

const convertAll = (elements: readonly Element[]): Piece[] => elements.flatMap(convert);
const objects = (el: Element): OmmlNode[] => finish(convert(el));

/**
 * A text letter under a text mark, folded back into the letter as the teacher typed it (in
 * \text{…} KaTeX writes á, ầ, ị… as the bare letter under spacing marks); null when it is not
 * one.
 */
function foldedLetter(el: Element): string | null {
  if (el.localName === 'mtext') {
    const t = textOf(el);
    return t === '' ? null : t;
  }
  if (el.localName !== 'mover' || el.children.length !== 2) return null;
  const [b, over] = childrenOf(el);
  const mark = over.localName === 'mo' ? TEXT_MARKS.get(trimmedText(over)) : undefined;
  if (mark === undefined) return null;
  const letter = foldedLetter(b);
  if (letter === null) return null;
  const last = [...letter].pop()!;
  return letter.slice(0, letter.length - last.length) + (DOTLESS[last] ?? last) + mark;
}

function narySign(el: Element) {
  const sign = signOf(el, NARY_SIGNS);
  return sign === undefined ? undefined : NARY_SIGNS.get(sign)!;
}

/**
 * Brackets that open a table of cases: a piecewise definition or a system ({), a solution's
 * alternatives ([).
 */
const CASES_BRACKETS = new Set(['{', '[']);

const COLUMN_ALIGN = new Set<string>(['left', 'center', 'right']);

function columnAlignOf(table: Element): ColumnAlign[] {
  const given = (table.getAttribute('columnalign') ?? '').split(/\s+/u);
  const align = given.filter((a): a is ColumnAlign => COLUMN_ALIGN.has(a));
  return align.length > 0 ? align : ['center'];
}

/** A table's cells, row by row, each converted as a row. */
function gridOf(table: Element): OmmlNode {
  const rows = childrenOf(table)
    .filter((tr) => tr.localName === 'mtr')
    .map((tr) => childrenOf(tr).map((cell) => finish(row(childrenOf(cell)))));
  return equationGrid(rows, columnAlignOf(table));
}

const RULES = /solid|dashed/u;

/**
 * A table outside a table of cases, as a matrix: \begin{pmatrix} and the other matrix
 * environments, an array. Its fences, if any, are the row's around it, so a determinant keeps
 * its bars. A table with rules (a table of signs) or in display style (aligned equations) is
 * no matrix, and a Word matrix cannot draw rules.
 */
function matrix(table: Element): Piece[] {
  const lines = `${table.getAttribute('columnlines')} ${table.getAttribute('rowlines')}`;
  if (RULES.test(lines) || table.parentElement?.localName === 'menclose') {
    fail('a table with rules');
  }
  const cell = table.querySelector(':scope > mtr > mtd > mstyle');
  if (cell?.getAttribute('displaystyle') === 'true') fail('a table in display style');
  return [gridOf(table)];
}

function row(children: readonly Element[]): Piece[] {
  const first = children[0];
  const last = children[children.length - 1];
  const table = children.find((c) => c.localName === 'mtable');

  // A table of cases: an opening brace or bracket and a table, nothing else counts.
  if (isFence(first) && CASES_BRACKETS.has(trimmedText(first)) && table) {
    const close = last !== first && isFence(last) ? fenceChar(last) : '';
    return [delimiter(fenceChar(first), close, [gridOf(table)])];
  }

  if (children.length >= 2 && isFence(first) && isFence(last)) {
    return [
      delimiter(fenceChar(first), fenceChar(last), finish(withOperands(children.slice(1, -1)))),
    ];
  }
  // KaTeX leaves out an empty side (\left( x \right., \left. x \right|), and so does a cut
  // line of a group: the group closes, or opens, where the row does. LibreOffice reads a
  // bracket left alone as an error.
  if (isFence(first))
    return [delimiter(fenceChar(first), '', finish(withOperands(children.slice(1))))];
  if (isFence(last))
    return [delimiter('', fenceChar(last), finish(withOperands(children.slice(0, -1))))];
  return withOperands(pairBrackets(children));
}

function fenceChar(el: Element): string {
  const t = trimmedText(el);
  return FENCE_MAP[t] ?? t;
}

const BRACKET_PAIRS: Record<string, string> = { '(': ')', '[': ']', '{': '}', '\u27e8': '\u27e9' };
const CLOSING_BRACKETS = new Set(Object.values(BRACKET_PAIRS));
const SCRIPTS = new Set(['msup', 'msub', 'msubsup']);

/** A plain (not \left…\right) bracket's character, or null. */
function plainBracket(el: Element | undefined, brackets: { has(t: string): boolean }) {
  if (el?.localName !== 'mo' || isFence(el)) return null;
  const t = trimmedText(el);
  return brackets.has(t) ? t : null;
}

const OPENING = { has: (t: string) => t in BRACKET_PAIRS };

/** A closing bracket, alone or carrying a script as in (x+1)^2; null otherwise. */
function closing(el: Element): { close: string; script?: Element } | null {
  const close = plainBracket(el, CLOSING_BRACKETS);
  if (close !== null) return { close };
  if (!SCRIPTS.has(el.localName) || narySign(el)) return null;
  const base = plainBracket(el.children[0], CLOSING_BRACKETS);
  return base === null ? null : { close: base, script: el };
}

function scripted(script: Element, base: OmmlNode[]): OmmlNode {
  if (script.localName === 'msub') return subscript(base, scriptObjects(child(script, 1)));
  if (script.localName === 'msup') return superscript(base, scriptObjects(child(script, 1)));
  return subSuperscript(base, scriptObjects(child(script, 1)), scriptObjects(child(script, 2)));
}

/**
 * Plain brackets stay characters, as typed, except where a reader needs them as one object:
 * a script on the closing bracket, as in (12 - 2x)^2, belongs to the whole bracket, and a
 * half-open interval such as [1; 3) pairs two different brackets. Both become delimiters;
 * LibreOffice refuses either as loose characters.
 */
type Item = Element | Piece[];

const pieces = (item: Item) => (Array.isArray(item) ? item : convert(item));

function pairBrackets(children: readonly Element[]): Item[] {
  const items: Item[] = [...children];
  const opened: number[] = [];
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (Array.isArray(item)) continue;
    if (plainBracket(item, OPENING) !== null) {
      opened.push(i);
      continue;
    }
    const closer = closing(item);
    if (closer === null) continue;
    // A closing bracket without its opening one closes what stands before it.
    const j = opened.pop();
    const open = j === undefined ? '' : plainBracket(items[j] as Element, OPENING)!;
    if (j !== undefined && !closer.script && BRACKET_PAIRS[open] === closer.close) continue;
    const start = j ?? 0;
    const inner = items.slice(j === undefined ? 0 : j + 1, i).flatMap(pieces);
    const d = delimiter(open, closer.close, finish(inner));
    items.splice(start, i - start + 1, [closer.script ? scripted(closer.script, [d]) : d]);
    i = start;
  }
  // An opening bracket that is never closed opens what follows it.
  for (let j = opened.pop(); j !== undefined; j = opened.pop()) {
    const open = plainBracket(items[j] as Element, OPENING)!;
    items.splice(j, items.length - j, [
      delimiter(open, '', finish(withOperands(items.slice(j + 1)))),
    ]);
  }
  return items;
}

/** Signs that end the operand of a sum, a product, an integral or a limit. */
const RELATIONS = new Set([...'=≠<>≤≥⩽⩾≈≃≡∼⇔⇒⇐⟺⟹⟸∈∉⊂⊃⊆⊇,;:|∣']);
/** Plus and minus signs, which also end a sum's or a limit's operand. */
const SIGNS = new Set(['+', '−', '-', '±', '∓']);

const moText = (item: Item | undefined) =>
  item !== undefined && !Array.isArray(item) && item.localName === 'mo' ? trimmedText(item) : '';
const isLetter = (item: Item | undefined, letter?: string) =>
  item !== undefined &&
  !Array.isArray(item) &&
  item.localName === 'mi' &&
  (letter === undefined ? [...trimmedText(item)].length === 1 : trimmedText(item) === letter);

/**
 * Where the operand that starts at `start` ends: at a relation or a separator, and for a
 * sum, a product or a limit at a plus or minus as well; an integral's runs through its
 * differential (d x) when it has one.
 */
function operandEnd(items: readonly Item[], start: number, integral: boolean): number {
  let end = start;
  // A sign right after the operator is the operand's own (∑ −k).
  if (SIGNS.has(moText(items[end]))) end += 1;
  // Inside plain brackets, (a_i + b_i), nothing ends the operand.
  let depth = 0;
  for (; end < items.length; end++) {
    const t = moText(items[end]);
    if (t in BRACKET_PAIRS) depth += 1;
    else if (CLOSING_BRACKETS.has(t) && depth > 0) depth -= 1;
    if (depth > 0) continue;
    if (RELATIONS.has(t)) break;
    if (integral && isLetter(items[end], 'd') && isLetter(items[end + 1])) return end + 2;
    if (SIGNS.has(t) && !(integral && hasDifferential(items, end))) break;
  }
  return end;
}

function hasDifferential(items: readonly Item[], from: number): boolean {
  for (let i = from; i < items.length && !RELATIONS.has(moText(items[i])); i++) {
    if (isLetter(items[i], 'd') && isLetter(items[i + 1])) return true;
  }
  return false;
}

/** An operator that takes what follows it in the row as its operand. */
interface Operator {
  integral: boolean;
  build(operand: OmmlNode[]): OmmlNode;
}

function operatorOf(el: Element): Operator | undefined {
  const n = narySign(el);
  if (n !== undefined) {
    const scripts = naryScripts(el);
    if (!scripts) return undefined;
    return {
      integral: n.sign === undefined,
      // Without an operand the sign keeps its limits as scripts: an empty base is drawn
      // as a box.
      build: (operand) =>
        operand.length > 0
          ? nary(n.sign, n.placement, scripts.lower, scripts.upper, operand)
          : scriptedSign(trimmedText(el.children[0]), scripts.lower, scripts.upper),
    };
  }
  if (['msub', 'munder'].includes(el.localName) && signOf(el, LIMIT_NAMES)) {
    return {
      integral: false,
      build: (operand) => {
        const limit = lowerLimit(objects(child(el, 0)), scriptObjects(child(el, 1)));
        return operand.length > 0 ? applied([limit], operand) : limit;
      },
    };
  }
  return undefined;
}

function naryScripts(el: Element): { lower?: OmmlNode[]; upper?: OmmlNode[] } | undefined {
  switch (el.localName) {
    case 'msub':
    case 'munder':
      return { lower: scriptObjects(child(el, 1)) };
    case 'msup':
    case 'mover':
      return { upper: scriptObjects(child(el, 1)) };
    case 'msubsup':
    case 'munderover':
      return { lower: scriptObjects(child(el, 1)), upper: scriptObjects(child(el, 2)) };
    default:
      return undefined;
  }
}

function scriptedSign(sign: string, lower?: OmmlNode[], upper?: OmmlNode[]): OmmlNode {
  const b = [mathRun(sign)];
  if (lower && upper) return subSuperscript(b, lower, upper);
  return lower ? subscript(b, lower) : superscript(b, upper ?? []);
}

/** The row's items, each operator taking the items after it that are its operand. */
function withOperands(items: readonly Item[]): Piece[] {
  const out: Piece[] = [];
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const operator = Array.isArray(item) ? undefined : operatorOf(item);
    if (!operator) {
      out.push(...pieces(item));
      continue;
    }
    const end = operandEnd(items, i + 1, operator.integral);
    out.push(operator.build(finish(withOperands(items.slice(i + 1, end)))));
    i = end - 1;
  }
  return out;
}

/**
 * A script: a sign that ends it (0^+, Fe^{3+}, SO_4^{2-}) is written as text, which
 * LibreOffice reads as a sign and not as a sum missing its second term.
 */
function scriptObjects(el: Element): OmmlNode[] {
  if (el.localName === 'mo' && SIGNS.has(trimmedText(el))) {
    return finish([new TextPiece(trimmedText(el))]);
  }
  const kids = childrenOf(el);
  const last = kids.at(-1);
  if (el.localName === 'mrow' && last && last.localName === 'mo' && SIGNS.has(trimmedText(last))) {
    return finish([...row(kids.slice(0, -1)), new TextPiece(trimmedText(last))]);
  }
  return objects(el);
}

/**
 * The base of a stack (\overset{t}{=}): a lone sign is text, which LibreOffice reads as the
 * sign and not as a relation missing its terms.
 */
function stackBase(el: Element): OmmlNode[] {
  let sign = el;
  // KaTeX wraps a stacked base in a token of its own (<mo><mo>=</mo></mo>).
  while (TOKENS.has(sign.localName) && sign.children.length === 1) sign = sign.children[0];
  const t = trimmedText(sign);
  return sign.localName === 'mo' && sign.children.length === 0 && t !== ''
    ? finish([new TextPiece(t)])
    : objects(el);
}

/** Braces drawn under or over a stretch, \underbrace and \overbrace. */
const UNDER_BRACES = new Set(['\u23df', '\ufe38']);
const OVER_BRACES = new Set(['\u23de', '\ufe37']);

function overScript(el: Element): Piece[] {
  const folded = foldedLetter(el);
  if (folded !== null) return [new TextPiece(folded)];
  const b = child(el, 0);
  const over = child(el, 1);
  const t = trimmedText(over);
  if (OVER_BRACES.has(t)) return [groupCharacter(t, 'top', objects(b))];
  if (OVERBAR_MARKS.has(t) && over.getAttribute('stretchy') === 'true') {
    return [overbar(objects(b))];
  }
  const mark = ACCENT_MARKS.get(t);
  if (mark !== undefined) return [accent(mark, objects(b))];
  return [upperLimit(stackBase(b), objects(over))];
}

const rowOfChildren = (el: Element) => row(childrenOf(el));

/**
 * An n-ary sign or a limit met where no row hands it an operand (the base of a script, say)
 * stands with none.
 */
function alone(el: Element): Piece[] | undefined {
  const operator = operatorOf(el);
  return operator && [operator.build([])];
}
const nothing = () => [];

/** MathML element → Office Math objects. */
const WALKER: Record<string, (el: Element) => Piece[]> = {
  math: rowOfChildren,
  mrow: rowOfChildren,
  mstyle: rowOfChildren,
  mpadded: rowOfChildren,
  menclose: rowOfChildren,
  mtd: rowOfChildren,
  semantics: (el) => (el.children[0] ? convert(el.children[0]) : []),
  annotation: nothing,
  mspace: (el) => {
    const width = ems(el.getAttribute('width'));
    if (width <= 0) return [];
    // \rule: a drawn blank (a line to write on) prints as a visible one.
    if (el.hasAttribute('mathbackground') && ems(el.getAttribute('height')) > 0) {
      return [new TextPiece('_'.repeat(Math.max(1, Math.round(width / BLANK_EMS_PER_CHARACTER))))];
    }
    const space = spaceOf(width);
    return space === '' ? [] : [new TextPiece(space)];
  },
  mphantom: nothing,
  mtable: matrix,
  mi: (el) => {
    let t = textOf(el);
    if (el.getAttribute('mathvariant') === 'double-struck') {
      t = [...t].map((c) => DOUBLE_STRUCK_LETTERS[c] ?? c).join('');
    }
    // A name of several letters (sin, log, lim) stands upright, as MathML draws it, and so
    // does a letter set upright (\mathrm{d}).
    const upright = [...t].length > 1 || el.getAttribute('mathvariant') === 'normal';
    return [upright ? uprightRun(t) : mathRun(t)];
  },
  mn: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  mo: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  ms: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  mtext: (el) => {
    const raw = el.textContent ?? '';
    if (SPACING_ONLY.test(raw) && raw.includes(NEGATIVE_SPACE)) return [];
    const t = textOf(el);
    // KaTeX writes the spaces of \text{…} (and \ , ~) as no-break spaces; the teacher typed
    // spaces.
    return t === '' ? [] : [new TextPiece(t.replaceAll('\u00a0', ' '))];
  },
  // A fraction without a bar is a binomial coefficient's stack (\binom, \choose).
  mfrac: (el) => [
    fraction(
      objects(child(el, 0)),
      objects(child(el, 1)),
      ems(el.getAttribute('linethickness') ?? '1') !== 0,
    ),
  ],
  msqrt: (el) => [radical(finish(convertAll(childrenOf(el))))],
  mroot: (el) => [radical(objects(child(el, 0)), objects(child(el, 1)))],
  msup: (el) => alone(el) ?? [superscript(objects(child(el, 0)), scriptObjects(child(el, 1)))],
  msub: (el) => alone(el) ?? [subscript(objects(child(el, 0)), scriptObjects(child(el, 1)))],
  msubsup: (el) =>
    alone(el) ?? [
      subSuperscript(
        objects(child(el, 0)),
        scriptObjects(child(el, 1)),
        scriptObjects(child(el, 2)),
      ),
    ],
  munder: (el) => {
    const operator = alone(el);
    if (operator) return operator;
    const b = child(el, 0);
    const under = child(el, 1);
    if (UNDER_BRACES.has(trimmedText(under))) {
      return [groupCharacter(trimmedText(under), 'bot', objects(b))];
    }
    return [lowerLimit(stackBase(b), objects(under))];
  },
  munderover: (el) => {
    return alone(el) ?? fail('an under-and-over script on something not n-ary');
  },
  mover: overScript,
};

// KaTeX wraps \overset, \underset and \stackrel in a token element (<mo><mover>…);
// such a token is read as the row it holds.
const TOKENS = new Set(['mi', 'mn', 'mo', 'mtext', 'ms']);

function convert(el: Element): Piece[] {
  if (TOKENS.has(el.localName) && el.children.length > 0) return rowOfChildren(el);
  const walk = WALKER[el.localName];
  if (!walk) fail(`<${el.localName}>`);
  return walk(el);
}

// The markup is parsed as HTML inside an inert template (nothing in it runs or loads),
// which costs a fraction of a whole new document per formula.
let template: HTMLTemplateElement | undefined;

function mathElementOf(markup: string): Element | null {
  template ??= document.createElement('template');
  template.innerHTML = markup;
  return template.content.querySelector('math');
}

function converted(latex: string, markup: string | null): FormulaConversion {
  try {
    const math = markup === null ? null : mathElementOf(markup);
    if (!math) return { ok: false, latex };
    return { ok: true, math: officeMath(objects(math)), width: mathmlWidth(math) };
  } catch {
    return { ok: false, latex };
  }
}

/** Converts one formula; never throws. */
export function latexToWordMath(latex: string): FormulaConversion {
  let markup: string;
  try {
    markup = katex.renderToString(prepared(latex), KATEX_MATHML);
  } catch {
    return { ok: false, latex };
  }
  return converted(latex, markup);
}

/**
 * Converts one formula as the page shows it: one the page cannot draw (it does not parse or
 * is too large) fails. Never throws.
 */
export function formulaToWordMath(latex: string): FormulaConversion {
  const made = ahead.get(latex);
  if (made !== undefined) {
    const conversion = made.pop()!;
    if (made.length === 0) ahead.delete(latex);
    return conversion;
  }
  return convertedAsShown(latex);
}

function convertedAsShown(latex: string): FormulaConversion {
  if (prepared(latex) === formulaSource(latex)) {
    // The page's drawing of the formula holds the MathML: a formula on screen is not laid
    // out again, one that is not is drawn once for both the check and the conversion.
    const drawing = renderFormula(latex);
    return drawing === null ? { ok: false, latex } : converted(latex, mathMarkupOf(drawing));
  }
  // Letters of Vietnamese words go to KaTeX as text here, unlike on the page.
  return isFormulaTooLarge(latex) ? { ok: false, latex } : latexToWordMath(latex);
}

// A formula too wide for its column is printed as several equations (equation-lines.ts): the
// stretches of its top row, each converted as the walker converts a row.

/** The MathML element a converted formula was read from; null when it has none. */
export function formulaMathml(latex: string): Element | null {
  try {
    const drawing = prepared(latex) === formulaSource(latex) ? renderFormula(latex) : null;
    const markup =
      drawing !== null
        ? mathMarkupOf(drawing)
        : katex.renderToString(prepared(latex), KATEX_MATHML);
    return markup === null ? null : mathElementOf(markup);
  } catch {
    return null;
  }
}

/** A stretch of a row as Office Math objects; throws when it cannot be converted. */
export const rowToWordMath = (elements: readonly Element[]): OmmlNode[] => finish(row(elements));

/** The text a stretch of a row spells when it is text alone (\text{…}), else null. */
export function rowText(elements: readonly Element[]): string | null {
  try {
    const pieces = row(elements);
    if (pieces.length === 0 || !pieces.every((p) => p instanceof TextPiece)) return null;
    return pieces
      .map((p) => (p as TextPiece).text)
      .join('')
      .normalize('NFC');
  } catch {
    return null;
  }
}

// A document of a few thousand formulas took seconds to convert, and its build held the page
// all that time. So a build converts its document's formulas ahead, in slices with the page
// free in between, and takes each conversion from here: one per occurrence, as the writer
// places every object once.
let ahead = new Map<string, FormulaConversion[]>();
/** Milliseconds of one slice of conversions ahead. */
const AHEAD_SLICE_MS = 12;

/** The source of every formula in `value` (rich documents, or anything holding them). */
function formulasIn(value: unknown, out: string[] = []): string[] {
  if (Array.isArray(value)) {
    for (const item of value) formulasIn(item, out);
  } else if (value !== null && typeof value === 'object') {
    const node = value as { type?: unknown; attrs?: { latex?: unknown } };
    if (node.type === 'inlineMath' && typeof node.attrs?.latex === 'string') {
      out.push(node.attrs.latex);
    } else {
      for (const item of Object.values(value)) formulasIn(item, out);
    }
  }
  return out;
}

/**
 * Converts every formula of what a document is built from, a slice at a time; the build
 * that follows at once takes its formulas from these conversions.
 */
export async function convertFormulasAhead(source: unknown): Promise<void> {
  const made = new Map<string, FormulaConversion[]>();
  let start = performance.now();
  for (const latex of formulasIn(source)) {
    if (performance.now() - start >= AHEAD_SLICE_MS) {
      await new Promise((resume) => setTimeout(resume, 0));
      start = performance.now();
    }
    let list = made.get(latex);
    if (list === undefined) made.set(latex, (list = []));
    list.push(convertedAsShown(latex));
  }
  ahead = made;
}
