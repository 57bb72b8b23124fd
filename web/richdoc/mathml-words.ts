// What a screen reader reads of a formula's words. KaTeX writes a letter whose mark it has a
// glyph for (à, ố, ầ) as the bare letter under a spacing mark, and splits the text around it:
// "là" came out as "l", then "a" under a grave, read as letters and a loose mark. Here those
// letters are composed again and each run of text is one text node.

/** A node of KaTeX's MathML build tree, as far as this reads it. */
export interface MathmlNode {
  type?: string;
  attributes?: Record<string, string>;
  children?: MathmlNode[];
  /** A text node's text. */
  text?: string;
}

/**
 * The spacing marks KaTeX sets over a letter of a text (á, ầ) instead of drawing the letter it
 * has no glyph for, as the combining marks they stand for.
 */
export const TEXT_MARKS: ReadonlyMap<string, string> = new Map([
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
/** The same over a math letter: a circumflex and a tilde are then ASCII. */
const MARKS = new Map([...TEXT_MARKS, ['^', '\u0302'], ['~', '\u0303']]);
/** KaTeX sets a mark over i and j without their dots. */
export const DOTLESS: Readonly<Record<string, string>> = { ı: 'i', ȷ: 'j' };

const NOT_ASCII = /[^\0-\x7f]/u;

/** Its text, when `node` holds text alone (an mtext, an mi…): KaTeX joins texts as pieces. */
function textOf(node: MathmlNode): string | null {
  const pieces = node.children ?? [];
  if (pieces.length === 0 || pieces.some((p) => typeof p.text !== 'string')) return null;
  return pieces.map((p) => p.text).join('');
}

/** Sets the text of a node that holds text alone, as one text node. */
function setText(node: MathmlNode, text: string): void {
  const [first] = node.children!;
  first.text = text.normalize('NFC');
  node.children = [first];
}

/**
 * The style of a letter of a word: text, or an upright or bold math letter (\mathrm,
 * \mathbf); null for anything else. An italic math letter is a variable, whose accent
 * (\hat{a}) is mathematics.
 */
function wordStyle(node: MathmlNode): string | null {
  if (textOf(node) === null) return null;
  const variant = node.attributes?.mathvariant;
  if (node.type === 'mtext') return variant ?? 'normal';
  return node.type === 'mi' && variant !== undefined && !variant.includes('italic')
    ? variant
    : null;
}

/**
 * A letter under marks: the letter's node and the letter composed; null when `node` is not
 * one. A math letter takes only marks that compose with it into one letter.
 */
function folded(node: MathmlNode): { letter: MathmlNode; text: string } | null {
  if (node.type !== 'mover' || node.children?.length !== 2) return null;
  const [base, over] = node.children;
  const mark = over.type === 'mo' ? MARKS.get(textOf(over) ?? '') : undefined;
  if (mark === undefined) return null;
  const inner = folded(base) ?? { letter: base, text: textOf(base) ?? '' };
  if (wordStyle(inner.letter) === null || [...inner.text.normalize('NFC')].length !== 1) {
    return null;
  }
  const last = inner.text.normalize('NFD');
  const text = ((DOTLESS[last] ?? last) + mark).normalize('NFC');
  if (inner.letter.type !== 'mtext' && [...text].length !== 1) return null;
  return { letter: inner.letter, text };
}

const sameAttributes = (a: MathmlNode, b: MathmlNode) => {
  const x = Object.entries(a.attributes ?? {});
  const y = b.attributes ?? {};
  return x.length === Object.keys(y).length && x.every(([k, v]) => y[k] === v);
};

/** A space of a text: KaTeX writes it without the text's style. */
const blank = (node: MathmlNode) => node.type === 'mtext' && /^\s+$/u.test(textOf(node) ?? '');

/** Whether the text `node` goes on with the text `run` begins with. */
const sameText = (run: MathmlNode, node: MathmlNode) =>
  run.type === 'mtext' && node.type === 'mtext' && (sameAttributes(run, node) || blank(node));

/**
 * Runs of `nodes` that read as one text: texts of one style side by side, and the letters of
 * an upright or bold math word that holds a letter outside ASCII (đầu, not cm).
 */
function runsOf(nodes: readonly MathmlNode[]): MathmlNode[][] {
  const runs: MathmlNode[][] = [];
  for (const node of nodes) {
    const run = runs.at(-1);
    const style = wordStyle(node);
    if (run && style !== null && (wordStyle(run[0]) === style || sameText(run[0], node))) {
      run.push(node);
    } else runs.push([node]);
  }
  return runs.flatMap((run) => {
    if (run.every((n) => sameText(run[0], n)) || NOT_ASCII.test(run.map(textOf).join(''))) {
      return [run];
    }
    // Math letters of a word in ASCII stay apart; texts between them still join.
    const out: MathmlNode[][] = [];
    for (const node of run) {
      const last = out.at(-1);
      if (last && sameText(last[0], node)) last.push(node);
      else out.push([node]);
    }
    return out;
  });
}

/**
 * Gives the MathML of a KaTeX build tree its words as written, in place. `node` is the `math`
 * node or any node inside it. A letter of a text, or of an upright or bold math word, under
 * marks becomes the composed letter (NFC); each run of text of one style becomes one text
 * node (an `mi` where it is a math word); every text is composed. Accents on italic math
 * letters (\hat{a}, \vec{u}) and marks that compose no letter on a math one stay as they are.
 */
export function composeMathmlWords(node: MathmlNode): void {
  if (!node.children) return;
  const own = node.children.map((child) => {
    const letter = folded(child);
    if (!letter) return child;
    setText(letter.letter, letter.text);
    return letter.letter;
  });
  for (const child of own) composeMathmlWords(child);
  node.children = runsOf(own).map((run) => {
    const [first] = run;
    const text = textOf(first);
    if (text === null || (run.length === 1 && first.type !== 'mtext' && first.type !== 'mi')) {
      return first;
    }
    // A math word takes the kind and style of its math letters.
    const math = run.find((n) => n.type === 'mi');
    if (math && first.type !== 'mi') {
      first.type = 'mi';
      first.attributes = { ...math.attributes };
    }
    setText(first, run.map(textOf).join(''));
    return first;
  });
}
