// A formula wider than its column, printed as several equations. LibreOffice sets an equation
// as one box that never breaks and cuts it off at the column's edge, so such a formula is cut
// where text would break: after its top-level relations and operators (never inside a bracket,
// nor inside the operand of a sum or an integral), and between the words of a top-level
// \text. Each stretch is an equation of its own, with a space after it where the line may break.
// A formula that fits its column stays one equation. What still cannot fit (a long radicand) is
// set smaller: Word honours a run's size; LibreOffice sets every equation at the text's size.
import { TextRun, type ParagraphChild } from 'docx';
import {
  formulaMathml,
  rowText,
  rowToWordMath,
  type FormulaConversion,
} from './latex-to-word-math';
import { mathmlWidth, textWidth } from './mathml-width';
import { officeMath, textRun, withRunSize, type OmmlNode } from './omml';

/** Twips of one em of an equation: the document's 13 pt. */
export const EM_TWIPS = 260;
/** The document's 13 pt, in half-points. */
const BODY_SIZE = 26;
/** The smallest size a stretch is set at, in half-points. */
const LEAST_SIZE = 2;
/** A formula is taken as this much wider than its estimate before it is found to fit. */
const WIDTH_MARGIN = 1.05;

/** Twips a formula, or a stretch of one, `ems` wide takes at the document's size. */
const twips = (ems: number) => ems * WIDTH_MARGIN * EM_TWIPS;

/** The size (half-points) at which `ems` fit `width` twips; none when they fit as they are. */
function fittingSize(ems: number, width: number): number | undefined {
  if (twips(ems) <= width) return undefined;
  return Math.max(LEAST_SIZE, Math.floor((BODY_SIZE * width) / twips(ems)));
}

/** An equation's content, built at the size that fits `width` when it does not fit as is. */
function sizedToFit(ems: number, width: number, build: () => OmmlNode[]): OmmlNode {
  const size = fittingSize(ems, width);
  return officeMath(size === undefined ? build() : withRunSize(size, build));
}

const RELATIONS = new Set([...'=≠<>≤≥⩽⩾≈≃≅≡∼∝⇔⇒⇐⟺⟹⟸→←↔↦⇌⇄∈∉∋⊂⊃⊆⊇⊄∥⊥']);
const SIGNS = new Set([...'+−-±∓']);
const PRODUCTS = new Set([...'×÷⋅·∗∘∪∩∖']);
const OPENING = new Set([...'([{⟨']);
const CLOSING = new Set([...')]}⟩']);
const SCRIPTED = new Set(['msub', 'msup', 'msubsup', 'munder', 'mover', 'munderover']);
const SUM_SIGNS = new Set(['∑', '∏', 'lim', 'max', 'min', 'sup', 'inf']);
const INTEGRAL = '∫';

const textOf = (el: Element | undefined) =>
  (el?.textContent ?? '').replace(/[\u2061-\u2064]/gu, '').trim();
const isFence = (el: Element | undefined) =>
  el?.localName === 'mo' && el.getAttribute('fence') === 'true';
/** A plain operator or bracket: an `mo` of its own, not a \left…\right fence. */
const sign = (el: Element | undefined) =>
  el?.localName === 'mo' && el.children.length === 0 && !isFence(el) ? textOf(el) : '';

/** One equation of a formula printed in several: its parts, and the operator that ends it. */
interface Stretch {
  /** Elements of the top row, and words of a text. */
  parts: (Element | string)[];
  /** Written as text: LibreOffice reads a trailing sign as a sum missing its second term. */
  ends?: string;
}

/** What a top-level element opens: a sum's or a limit's operand, or an integral's. */
function operandOf(el: Element): 'sum' | 'integral' | null {
  if (!SCRIPTED.has(el.localName)) return null;
  const base = textOf(el.children[0]);
  if (base === INTEGRAL) return 'integral';
  return SUM_SIGNS.has(base) ? 'sum' : null;
}

const TEXT_PARTS = new Set(['mtext', 'mover', 'mrow']);
const isText = (el: Element) => TEXT_PARTS.has(el.localName) && rowText([el]) !== null;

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

/** The stretches a top row is cut into where a line may break. */
function stretchesOf(row: readonly Element[]): Stretch[] {
  const stretches: Stretch[] = [{ parts: [] }];
  const current = () => stretches[stretches.length - 1];
  const cut = (ends?: string) => {
    current().ends = ends;
    stretches.push({ parts: [] });
  };
  let depth = 0;
  let operand: 'sum' | 'integral' | null = null;
  let operandBefore = false; // what stands before is an operand, not an operator
  for (let i = 0; i < row.length; i++) {
    const el = row[i];
    const t = sign(el);
    const last = i === row.length - 1;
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
        (SIGNS.has(t) && operand !== 'integral') ||
        (PRODUCTS.has(t) && operand === null));
    if (breaks) {
      cut(t);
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

const stretchWidth = (stretch: Stretch) =>
  stretch.parts.reduce((w, p) => w + (typeof p === 'string' ? textWidth(p) : mathmlWidth(p)), 0) +
  (stretch.ends ? textWidth(` ${stretch.ends}`) : 0);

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
  if (stretch.ends) out.push(textRun(` ${stretch.ends}`));
  return out;
}

/** A table (a piecewise definition) or one group in \left…\right is converted whole. */
function cuttable(row: readonly Element[]): boolean {
  if (row.some((el) => el.localName === 'mtable')) return false;
  return !(row.length >= 2 && isFence(row[0]) && isFence(row[row.length - 1]));
}

/**
 * What prints a converted formula in a column `width` twips wide: the one equation when it
 * fits, else the equations of its stretches with a space between them, each set smaller when
 * it still does not fit.
 */
export function equationRuns(
  latex: string,
  conversion: Extract<FormulaConversion, { ok: true }>,
  width: number,
): ParagraphChild[] {
  const whole = [conversion.math as unknown as ParagraphChild];
  if (twips(conversion.width) <= width) return whole;
  // The row the walker converts first: the formula's whole content.
  const top = formulaMathml(latex)?.querySelector('semantics')?.children[0];
  if (!top) return whole;
  try {
    const row = top.localName === 'mrow' ? Array.from(top.children) : [top];
    const stretches = cuttable(row) ? stretchesOf(row) : [];
    if (stretches.length < 2) {
      const equation = sizedToFit(conversion.width, width, () => rowToWordMath([top]));
      return [equation as unknown as ParagraphChild];
    }
    return stretches.flatMap((stretch, i) => [
      ...(i > 0 ? [new TextRun(' ')] : []),
      sizedToFit(stretchWidth(stretch), width, () =>
        objectsOf(stretch),
      ) as unknown as ParagraphChild,
    ]);
  } catch {
    return whole;
  }
}
