// Office Math objects (the m: elements of a Word equation), built on the .docx writer's
// own element builder. Each builder checks the limits Word itself enforces, so a formula
// that would make an unreadable equation fails its conversion instead.
import { BuilderElement, MathRun, type XmlComponent } from 'docx';

export type OmmlNode = XmlComponent;

function el(name: string, children: readonly OmmlNode[] = [], val?: string | number): OmmlNode {
  return new BuilderElement({
    name,
    attributes: val === undefined ? undefined : { val: { key: 'm:val', value: val } },
    children,
  });
}

const ON = 1;

export class OmmlLimitError extends Error {}

/** A math run: letters, digits or operators, set as mathematics. */
export const mathRun = (text: string): OmmlNode => new MathRun(text);

/** A math run set upright, as a name of several letters (sin, lim, log) is. */
export const uprightRun = (text: string): OmmlNode => new MathRun({ text, style: 'plain' });

/** A run of ordinary text inside an equation (upright, spaced as written). */
export const textRun = (text: string): OmmlNode => new MathRun({ text, normalText: true });

const base = (children: readonly OmmlNode[]) => el('m:e', children);

export const fraction = (num: readonly OmmlNode[], den: readonly OmmlNode[]): OmmlNode =>
  el('m:f', [el('m:num', num), el('m:den', den)]);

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
 * An n-ary operator with its limits; an absent limit is hidden. The base stays empty: the
 * summand follows as the next objects of the row.
 */
export function nary(
  sign: string | undefined,
  placement: LimitPlacement,
  lower?: readonly OmmlNode[],
  upper?: readonly OmmlNode[],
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
    base([]),
  ]);
}

export const lowerLimit = (b: readonly OmmlNode[], limit: readonly OmmlNode[]): OmmlNode =>
  el('m:limLow', [base(b), el('m:lim', limit)]);

export const upperLimit = (b: readonly OmmlNode[], limit: readonly OmmlNode[]): OmmlNode =>
  el('m:limUpp', [base(b), el('m:lim', limit)]);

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

export function equationArray(rows: readonly (readonly OmmlNode[])[]): OmmlNode {
  if (rows.length < 1 || rows.length > MAX_EQUATION_ROWS) {
    throw new OmmlLimitError(`an equation array of ${rows.length} rows`);
  }
  return el(
    'm:eqArr',
    rows.map((r) => base(r)),
  );
}

export const officeMath = (children: readonly OmmlNode[]): OmmlNode => el('m:oMath', children);
