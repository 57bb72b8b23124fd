// Office Math objects (the m: elements of a Word equation), built on the .docx writer's
// own element builder. Each builder checks the limits Word itself enforces, so a formula
// that would make an unreadable equation fails its conversion instead.
import { BuilderElement, MathRun, type MathRunOptions, type XmlComponent } from 'docx';

export type OmmlNode = XmlComponent;

// LibreOffice reads an equation as a formula of its own language and refuses the whole
// document when that formula nests deeper than its parser allows: about 110 brackets, 100
// roots or 80 accents one inside another. So every equation is bounded in how deeply its
// objects and its plain brackets nest, well below that and below what any reader needs.

/** Objects and plain brackets nested one inside another in an equation, at most. */
export const MAX_EQUATION_NESTING = 40;

/** Elements that are a level of an equation: each is a formula of its own inside another. */
const LEVELS = new Set([
  'm:d',
  'm:f',
  'm:rad',
  'm:sSup',
  'm:sSub',
  'm:sSubSup',
  'm:nary',
  'm:func',
  'm:limLow',
  'm:limUpp',
  'm:acc',
  'm:bar',
  'm:groupChr',
  'm:m',
]);
const OPENS = new Set([...'([{⟨']);
const CLOSES = new Set([...')]}⟩']);

/** How deeply each element built here nests, and the text of each run. */
const nesting = new WeakMap<OmmlNode, number>();
const runText = new WeakMap<OmmlNode, string>();

/** How deeply a row of objects nests, its plain brackets (in runs) counted as levels. */
function rowNesting(children: readonly OmmlNode[]): number {
  let open = 0;
  let most = 0;
  for (const child of children) {
    const text = runText.get(child);
    if (text === undefined) {
      most = Math.max(most, open + (nesting.get(child) ?? 0));
      continue;
    }
    for (const c of text) {
      if (OPENS.has(c)) most = Math.max(most, ++open);
      else if (CLOSES.has(c)) open = Math.max(0, open - 1);
    }
  }
  return most;
}

function el(name: string, children: readonly OmmlNode[] = [], val?: string | number): OmmlNode {
  const made = new BuilderElement({
    name,
    attributes: val === undefined ? undefined : { val: { key: 'm:val', value: val } },
    children,
  });
  const depth = (LEVELS.has(name) ? 1 : 0) + rowNesting(children);
  if (depth > 0) nesting.set(made, depth);
  return made;
}

const ON = 1;

export class OmmlLimitError extends Error {}

/** A run set at a size of its own, in half-points (Word's w:sz, between m:rPr and m:t). */
class SizedMathRun extends MathRun {
  constructor(options: MathRunOptions, size: number) {
    super(options);
    const sz = (name: string) =>
      new BuilderElement({ name, attributes: { val: { key: 'w:val', value: size } } });
    this.root.splice(
      this.root.length - 1,
      0,
      new BuilderElement({ name: 'w:rPr', children: [sz('w:sz'), sz('w:szCs')] }),
    );
  }
}

/** Half-points of the runs being built; none: the document's size. */
let runSize: number | undefined;

/** What `build` makes, every run in it set at `size` half-points. */
export function withRunSize<T>(size: number, build: () => T): T {
  const outer = runSize;
  runSize = size;
  try {
    return build();
  } finally {
    runSize = outer;
  }
}

function run(options: MathRunOptions & { text: string }): OmmlNode {
  const made = runSize === undefined ? new MathRun(options) : new SizedMathRun(options, runSize);
  runText.set(made, options.text);
  return made;
}

/** A math run: letters, digits or operators, set as mathematics. */
export const mathRun = (text: string): OmmlNode => run({ text });

/** A math run set upright, as a name of several letters (sin, lim, log) is. */
export const uprightRun = (text: string): OmmlNode => run({ text, style: 'plain' });

/** A run of ordinary text inside an equation (upright, spaced as written). */
export const textRun = (text: string): OmmlNode => run({ text, normalText: true });

const base = (children: readonly OmmlNode[]) => el('m:e', children);

/** A fraction; without its bar it is a binomial coefficient's stack. */
export const fraction = (
  num: readonly OmmlNode[],
  den: readonly OmmlNode[],
  bar = true,
): OmmlNode =>
  el('m:f', [
    ...(bar ? [] : [el('m:fPr', [el('m:type', [], 'noBar')])]),
    el('m:num', num),
    el('m:den', den),
  ]);

export function radical(body: readonly OmmlNode[], degree?: readonly OmmlNode[]): OmmlNode {
  return el('m:rad', [
    el('m:radPr', degree ? [] : [el('m:degHide', [], ON)]),
    el('m:deg', degree ?? []),
    base(body),
  ]);
}

export const superscript = (b: readonly OmmlNode[], sup: readonly OmmlNode[]): OmmlNode =>
  el('m:sSup', [base(b), el('m:sup', sup)]);

export const subscript = (b: readonly OmmlNode[], sub: readonly OmmlNode[]): OmmlNode =>
  el('m:sSub', [base(b), el('m:sub', sub)]);

export const subSuperscript = (
  b: readonly OmmlNode[],
  sub: readonly OmmlNode[],
  sup: readonly OmmlNode[],
): OmmlNode => el('m:sSubSup', [base(b), el('m:sub', sub), el('m:sup', sup)]);

export type LimitPlacement = 'undOvr' | 'subSup';

/**
 * An n-ary operator with its limits and its operand (the summand, the integrand) as base;
 * an absent limit is hidden.
 */
export function nary(
  sign: string | undefined,
  placement: LimitPlacement,
  lower: readonly OmmlNode[] | undefined,
  upper: readonly OmmlNode[] | undefined,
  operand: readonly OmmlNode[],
): OmmlNode {
  return el('m:nary', [
    el('m:naryPr', [
      ...(sign === undefined ? [] : [el('m:chr', [], sign)]),
      el('m:limLoc', [], placement),
      ...(lower ? [] : [el('m:subHide', [], ON)]),
      ...(upper ? [] : [el('m:supHide', [], ON)]),
    ]),
    el('m:sub', lower ?? []),
    el('m:sup', upper ?? []),
    base(operand),
  ]);
}

/** A function applied to its argument: lim_{x→0} and what it is the limit of. */
export const applied = (name: readonly OmmlNode[], argument: readonly OmmlNode[]): OmmlNode =>
  el('m:func', [el('m:fName', name), base(argument)]);

/** A brace under (or over) its content, as \underbrace draws it. */
export const groupCharacter = (
  chr: string,
  position: 'top' | 'bot',
  b: readonly OmmlNode[],
): OmmlNode =>
  el('m:groupChr', [
    el('m:groupChrPr', [
      el('m:chr', [], chr),
      el('m:pos', [], position),
      el('m:vertJc', [], position === 'bot' ? 'top' : 'bot'),
    ]),
    base(b),
  ]);

/** The limit objects built here, by kind. */
const limits = new WeakMap<OmmlNode, 'm:limLow' | 'm:limUpp'>();

// LibreOffice reads a limit as a script of the last item of its base, so a limit on a base
// that ends with a limit of the same kind (\overset{1}{\overset{2}{x}}) reads as a double
// script, its error mark. Such a base is held in a delimiter without characters, which Word
// draws as nothing and LibreOffice reads as one item.
function limit(kind: 'm:limLow' | 'm:limUpp', b: readonly OmmlNode[], lim: readonly OmmlNode[]) {
  const last = b.at(-1);
  const held = last !== undefined && limits.get(last) === kind ? [delimiter('', '', b)] : b;
  const made = el(kind, [base(held), el('m:lim', lim)]);
  limits.set(made, kind);
  return made;
}

export const lowerLimit = (b: readonly OmmlNode[], lim: readonly OmmlNode[]): OmmlNode =>
  limit('m:limLow', b, lim);

export const upperLimit = (b: readonly OmmlNode[], lim: readonly OmmlNode[]): OmmlNode =>
  limit('m:limUpp', b, lim);

export const accent = (mark: string, b: readonly OmmlNode[]): OmmlNode =>
  el('m:acc', [el('m:accPr', [el('m:chr', [], mark)]), base(b)]);

export const overbar = (b: readonly OmmlNode[]): OmmlNode =>
  el('m:bar', [el('m:barPr', [el('m:pos', [], 'top')]), base(b)]);

function oneCharacter(text: string): string {
  if ([...text].length > 1) throw new OmmlLimitError(`delimiter "${text}" is not one character`);
  return text;
}

/** A delimiter that grows with its content; an empty character writes none. */
export function delimiter(open: string, close: string, content: readonly OmmlNode[]): OmmlNode {
  return el('m:d', [
    el('m:dPr', [
      el('m:begChr', [], oneCharacter(open)),
      el('m:endChr', [], oneCharacter(close)),
      el('m:grow', [], ON),
    ]),
    base(content),
  ]);
}

export const MAX_EQUATION_ROWS = 64;

export type ColumnAlign = 'left' | 'center' | 'right';

/**
 * The rows of a piecewise definition, a system or a matrix, as a grid of cells: Word lines
 * the columns up, and LibreOffice reads a grid where it would read an equation array's
 * alignment mark as a sign.
 */
export function equationGrid(
  rows: readonly (readonly (readonly OmmlNode[])[])[],
  align: readonly ColumnAlign[],
): OmmlNode {
  if (rows.length < 1 || rows.length > MAX_EQUATION_ROWS) {
    throw new OmmlLimitError(`an equation grid of ${rows.length} rows`);
  }
  const columns = Math.max(...rows.map((r) => r.length));
  const column = (i: number) =>
    el('m:mc', [
      el('m:mcPr', [el('m:count', [], 1), el('m:mcJc', [], align[i] ?? align.at(-1) ?? 'left')]),
    ]);
  return el('m:m', [
    el('m:mPr', [
      el('m:baseJc', [], 'center'),
      // A double gap between the columns: a value and its condition stay apart.
      el('m:cGpRule', [], 2),
      el(
        'm:mcs',
        Array.from({ length: columns }, (_, i) => column(i)),
      ),
    ]),
    // An empty cell holds a space: LibreOffice marks an empty one as an error.
    ...rows.map((r) =>
      el(
        'm:mr',
        Array.from({ length: columns }, (_, i) => base(r[i]?.length ? r[i] : [textRun(' ')])),
      ),
    ),
  ]);
}

/** An equation; one that nests deeper than `MAX_EQUATION_NESTING` is refused. */
export function officeMath(children: readonly OmmlNode[]): OmmlNode {
  const depth = rowNesting(children);
  if (depth > MAX_EQUATION_NESTING) {
    throw new OmmlLimitError(`an equation nested ${depth} levels deep`);
  }
  return el('m:oMath', children);
}
