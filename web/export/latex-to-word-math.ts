// One inline formula as a native Word equation: KaTeX turns the LaTeX into MathML, and the
// walker below turns that tree into Office Math objects. Anything the walker does not know
// fails the conversion; the caller then prints the source in red and counts it.
import katex from 'katex';
import {
  accent,
  delimiter,
  equationArray,
  fraction,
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
  type LimitPlacement,
  type OmmlNode,
} from './omml';

export type FormulaConversion = { ok: true; math: OmmlNode } | { ok: false; latex: string };

// MathML only, every parse error raised, inline style. `trust` stays off: formula source
// comes from the service and from the teacher.
const KATEX_MATHML: katex.KatexOptions = {
  output: 'mathml',
  throwOnError: true,
  strict: 'ignore',
  displayMode: false,
  trust: false,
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

/**
 * In \text{…} KaTeX writes a letter with a mark it has no glyph for (á, ầ, ị…) as the bare
 * letter under a spacing mark. These are the marks it uses, as combining marks, so the
 * letter can be put back together as the teacher typed it.
 */
const TEXT_MARKS = new Map<string, string>([
  ['\u02cb', '\u0300'], // grave
  ['\u02ca', '\u0301'], // acute
  ['\u02c6', '\u0302'], // circumflex
  ['\u02dc', '\u0303'], // tilde
  ['\u02c9', '\u0304'], // macron
  ['\u02d8', '\u0306'], // breve
  ['\u02d9', '\u0307'], // dot above
  ['\u00a8', '\u0308'], // diaeresis
  ['\u02da', '\u030a'], // ring
  ['\u02dd', '\u030b'], // double acute
  ['\u02c7', '\u030c'], // caron
]);
const DOTLESS: Record<string, string> = { ı: 'i', ȷ: 'j' };

// The spacing commands (\, \; \! …) come out as text of these spaces; like <mspace>, they
// make no run.
const SPACING_ONLY = /^[\u2000-\u200a\u205f]+$/u;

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

const isFence = (el: Element | undefined): el is Element =>
  el?.localName === 'mo' && el.getAttribute('fence') === 'true';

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

/** A text letter under a text mark, folded back into the letter; null when it is not one. */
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

function row(children: readonly Element[]): Piece[] {
  const first = children[0];
  const last = children[children.length - 1];
  const table = children.find((c) => c.localName === 'mtable');

  // Piecewise definition: an opening brace and a table, nothing else counts.
  if (isFence(first) && trimmedText(first) === '{' && table) {
    const rows = childrenOf(table)
      .filter((tr) => tr.localName === 'mtr')
      .map((tr) =>
        childrenOf(tr).flatMap((cell, i) => [
          ...(i > 0 ? [mathRun('&')] : []),
          ...finish(row(childrenOf(cell))),
        ]),
      );
    return [delimiter('{', '', [equationArray(rows)])];
  }
  if (table) fail('a table outside a piecewise definition');

  if (children.length >= 2 && isFence(first) && isFence(last)) {
    const fence = (el: Element) => {
      const t = trimmedText(el);
      return FENCE_MAP[t] ?? t;
    };
    return [delimiter(fence(first), fence(last), finish(convertAll(children.slice(1, -1))))];
  }
  return pairBrackets(children);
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
  if (script.localName === 'msub') return subscript(base, objects(child(script, 1)));
  if (script.localName === 'msup') return superscript(base, objects(child(script, 1)));
  return subSuperscript(base, objects(child(script, 1)), objects(child(script, 2)));
}

/**
 * Plain brackets stay characters, as typed, except where a reader needs them as one object:
 * a script on the closing bracket, as in (12 - 2x)^2, belongs to the whole bracket, and a
 * half-open interval such as [1; 3) pairs two different brackets. Both become delimiters;
 * LibreOffice refuses either as loose characters.
 */
function pairBrackets(children: readonly Element[]): Piece[] {
  const items: Array<Element | Piece[]> = [...children];
  const pieces = (item: Element | Piece[]) => (Array.isArray(item) ? item : convert(item));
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
      delimiter(open, '', finish(items.slice(j + 1).flatMap(pieces))),
    ]);
  }
  return items.flatMap(pieces);
}

function overScript(el: Element): Piece[] {
  const folded = foldedLetter(el);
  if (folded !== null) return [new TextPiece(folded)];
  const b = child(el, 0);
  const over = child(el, 1);
  const t = trimmedText(over);
  if (OVERBAR_MARKS.has(t) && over.getAttribute('stretchy') === 'true') {
    return [overbar(objects(b))];
  }
  const mark = ACCENT_MARKS.get(t);
  if (mark !== undefined) return [accent(mark, objects(b))];
  return [upperLimit(objects(b), objects(over))];
}

const rowOfChildren = (el: Element) => row(childrenOf(el));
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
  mspace: nothing,
  mphantom: nothing,
  mi: (el) => {
    let t = textOf(el);
    if (el.getAttribute('mathvariant') === 'double-struck') {
      t = [...t].map((c) => DOUBLE_STRUCK_LETTERS[c] ?? c).join('');
    }
    // A name of several letters (sin, log, lim) stands upright, as MathML draws it.
    return [[...t].length > 1 ? uprightRun(t) : mathRun(t)];
  },
  mn: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  mo: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  ms: (el) => (textOf(el) === '' ? [] : [mathRun(textOf(el))]),
  mtext: (el) => {
    const t = textOf(el);
    // KaTeX writes the spaces of \text{…} as no-break spaces; the teacher typed spaces.
    return t === '' || SPACING_ONLY.test(t) ? [] : [new TextPiece(t.replaceAll('\u00a0', ' '))];
  },
  mfrac: (el) => [fraction(objects(child(el, 0)), objects(child(el, 1)))],
  msqrt: (el) => [radical(finish(convertAll(childrenOf(el))))],
  mroot: (el) => [radical(objects(child(el, 0)), objects(child(el, 1)))],
  msup: (el) => {
    const n = narySign(el);
    const sup = objects(child(el, 1));
    if (n) return [nary(n.sign, n.placement, undefined, sup)];
    return [superscript(objects(child(el, 0)), sup)];
  },
  msub: (el) => {
    const n = narySign(el);
    const sub = objects(child(el, 1));
    if (n) return [nary(n.sign, n.placement, sub)];
    if (signOf(el, LIMIT_NAMES)) return [lowerLimit(objects(child(el, 0)), sub)];
    return [subscript(objects(child(el, 0)), sub)];
  },
  msubsup: (el) => {
    const n = narySign(el);
    const sub = objects(child(el, 1));
    const sup = objects(child(el, 2));
    if (n) return [nary(n.sign, n.placement, sub, sup)];
    return [subSuperscript(objects(child(el, 0)), sub, sup)];
  },
  munder: (el) => {
    const n = narySign(el);
    const under = objects(child(el, 1));
    if (n) return [nary(n.sign, n.placement, under)];
    return [lowerLimit(objects(child(el, 0)), under)];
  },
  munderover: (el) => {
    const n = narySign(el) ?? fail('an under-and-over script on something not n-ary');
    return [nary(n.sign, n.placement, objects(child(el, 1)), objects(child(el, 2)))];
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

/** Converts one formula; never throws. */
export function latexToWordMath(latex: string): FormulaConversion {
  try {
    const math = mathElementOf(katex.renderToString(latex, KATEX_MATHML));
    if (!math) return { ok: false, latex };
    return { ok: true, math: officeMath(objects(math)) };
  } catch {
    return { ok: false, latex };
  }
}
