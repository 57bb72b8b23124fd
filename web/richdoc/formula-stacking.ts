// A formula part too wide for a narrow column, stacked into lines as the Word export stacks it:
// the content of a root, a fraction's part, a group in brackets or in braces is cut where text
// would break (after its top-level relations, operators and separators, and between the
// bracketed factors of a product, never inside a bracket) and its pieces are packed into lines
// of about even width, set as a one-column matrix inside the root, fraction or brackets. Each
// line after the first opens with the operator it was cut at (or the factor it was cut
// before); a separator ends its line instead. The cuts are made in the source,
// which KaTeX then draws; the widths that choose them are those of KaTeX's drawings.
import { evenLines } from './even-lines';

/** A token of formula source: a command, a control symbol or a character, and where it is. */
interface Token {
  text: string;
  start: number;
  end: number;
}

const TOKEN = /\\[a-zA-Z]+|\\[^a-zA-Z]|[^\s]/gu;

function tokens(source: string): Token[] {
  return [...source.matchAll(TOKEN)].map((m) => ({
    text: m[0],
    start: m.index,
    end: m.index + m[0].length,
  }));
}

const RELATIONS = new Set([
  ...'=<>',
  '\\le',
  '\\leq',
  '\\ge',
  '\\geq',
  '\\ne',
  '\\neq',
  '\\approx',
  '\\equiv',
  '\\sim',
  '\\simeq',
  '\\cong',
  '\\Leftrightarrow',
  '\\Rightarrow',
  '\\Longrightarrow',
  '\\Longleftrightarrow',
  '\\iff',
  '\\implies',
  '\\to',
]);
const SIGNS = new Set([...'+-', '\\pm', '\\mp']);
const PRODUCTS = new Set(['\\cdot', '\\times', '\\div']);
const OPERATORS = new Set([...SIGNS, ...PRODUCTS]);
const SEPARATORS = new Set([',', ';']);
const OPENING: Record<string, string> = { '(': ')', '[': ']', '\\{': '\\}' };
const FRACTIONS = new Set(['\\frac', '\\dfrac', '\\tfrac', '\\cfrac']);
/** Environments drawn between brackets, as \left…\right. */
const FENCED_ENVIRONMENTS = new Set(
  ['pmatrix', 'bmatrix', 'Bmatrix', 'vmatrix', 'Vmatrix', 'cases', 'dcases', 'rcases'].flatMap(
    (name) => [name, `${name}*`],
  ),
);
const SUMS = new Set(['\\sum', '\\prod', '\\lim', '\\max', '\\min', '\\sup', '\\inf']);
const LIMITS = new Set(['\\limits', '\\nolimits']);

/** A part of a row: a token with what it takes, and the rows inside it that may be stacked. */
interface Unit {
  start: number;
  end: number;
  /** The operator or separator this unit is, if it is one. */
  cut?: string;
  /** Stackable rows inside it, each [start, end) in the source. */
  rows: Row[];
  /** Plain brackets, drawn as \left…\right once stacked: their tokens. */
  brackets?: [Token, Token];
  /**
   * A factor in brackets (plain ones, \left…\right, a matrix in brackets): a product is
   * cut between two. One with a script on a group of its own opens none, as in Word.
   */
  factor?: { opens: boolean };
  /** A sum, a limit or an integral with its limits: its operand is not cut between factors. */
  operand?: 'sum' | 'integral';
}

interface Row {
  start: number;
  end: number;
  units: Unit[];
}

class Reader {
  i = 0;
  constructor(readonly list: Token[]) {}
  peek(): Token | undefined {
    return this.list[this.i];
  }

  /** The closing brace of the group opening at the current token; its index. */
  groupEnd(): number {
    let depth = 0;
    for (let j = this.i; j < this.list.length; j++) {
      const t = this.list[j].text;
      if (t === '{') depth += 1;
      else if (t === '}' && --depth === 0) return j;
    }
    throw new Error('unbalanced');
  }

  /** A braced group as a row; the reader moves past it. */
  group(): Row {
    const close = this.groupEnd();
    const open = this.list[this.i];
    const row = rowOf(new Reader(this.list.slice(this.i + 1, close)), open.end);
    row.end = this.list[close].start;
    this.i = close + 1;
    return row;
  }

  /** Skips one argument: a group or a token. */
  skipArgument(): void {
    if (this.peek()?.text === '{') this.i = this.groupEnd() + 1;
    else this.i += 1;
  }
}

/** Reads a row of units until the end of the reader's tokens. */
function rowOf(reader: Reader, start: number): Row {
  const units: Unit[] = [];
  while (reader.peek()) units.push(unitOf(reader));
  const last = reader.list.at(-1);
  return { start, end: last ? last.end : start, units };
}

function unitOf(reader: Reader): Unit {
  const first = reader.peek()!;
  reader.i += 1;
  const unit: Unit = { start: first.start, end: first.end, rows: [] };
  const t = first.text;
  if (RELATIONS.has(t) || OPERATORS.has(t) || SEPARATORS.has(t)) {
    unit.cut = t;
    return unit;
  }
  if (t === '{') {
    reader.i -= 1;
    unit.rows.push(reader.group());
  } else if (t === '\\sqrt') {
    if (reader.peek()?.text === '[') {
      while (reader.peek() && reader.peek()!.text !== ']') reader.i += 1;
      reader.i += 1;
    }
    if (reader.peek()?.text === '{') unit.rows.push(reader.group());
    else reader.skipArgument();
  } else if (FRACTIONS.has(t)) {
    for (let k = 0; k < 2; k++) {
      if (reader.peek()?.text === '{') unit.rows.push(reader.group());
      else reader.skipArgument();
    }
  } else if (t === '\\left') {
    reader.i += 1; // the delimiter
    const from = reader.i;
    let depth = 1;
    while (reader.peek()) {
      const x = reader.peek()!.text;
      if (x === '\\left') depth += 1;
      else if (x === '\\right' && --depth === 0) break;
      reader.i += 1;
    }
    if (!reader.peek()) throw new Error('unbalanced');
    const inner = reader.list.slice(from, reader.i);
    unit.rows.push(rowOf(new Reader(inner), reader.list[from - 1].end));
    reader.i += 2; // \right and its delimiter
    unit.factor = { opens: true };
  } else if (t === '\\begin') {
    // An environment stays as it is.
    const name =
      reader.peek()?.text === '{' ? reader.list.slice(reader.i + 1, reader.groupEnd()) : [];
    if (FENCED_ENVIRONMENTS.has(name.map((n) => n.text).join(''))) unit.factor = { opens: true };
    reader.skipArgument();
    let depth = 1;
    while (reader.peek() && depth > 0) {
      const x = reader.peek()!.text;
      if (x === '\\begin') depth += 1;
      else if (x === '\\end') depth -= 1;
      reader.i += 1;
    }
    reader.skipArgument();
  } else if (OPENING[t]) {
    // Plain brackets hold a row when they close in the same row.
    let depth = 0;
    for (let j = reader.i - 1; j < reader.list.length; j++) {
      const x = reader.list[j].text;
      if (x === '{' || x === '\\left') depth += 1;
      else if (x === '}' || x === '\\right') depth -= 1;
      if (depth < 0) break;
      if (depth === 0 && x === OPENING[t] && j >= reader.i) {
        // A bracket opened again inside closes there first.
        if (!balanced(reader.list.slice(reader.i, j), t)) continue;
        const inner = rowOf(new Reader(reader.list.slice(reader.i, j)), first.end);
        inner.end = reader.list[j].start;
        unit.rows.push(inner);
        unit.brackets = [first, reader.list[j]];
        unit.factor = { opens: true };
        reader.i = j + 1;
        break;
      }
    }
  } else if (/^\\[a-zA-Z]+$/u.test(t) && reader.peek()?.text === '{') {
    // A command's braced arguments (\text, \mathrm, \vec…) stay with it.
    while (reader.peek()?.text === '{') reader.i = reader.groupEnd() + 1;
  }
  // Scripts and primes belong to what they stand on, as the placing of a sum's limits does.
  const before = reader.i;
  while (reader.peek() && LIMITS.has(reader.peek()!.text)) reader.i += 1;
  let scripted = false;
  while (reader.peek() && /^[_^']$/u.test(reader.peek()!.text)) {
    const s = reader.peek()!.text;
    reader.i += 1;
    if (s !== "'") reader.skipArgument();
    scripted = true;
  }
  if (!scripted) reader.i = before;
  if (scripted && unit.factor && !unit.brackets) unit.factor.opens = false;
  if (scripted && (SUMS.has(t) || t === '\\int')) unit.operand = t === '\\int' ? 'integral' : 'sum';
  unit.end = reader.list[reader.i - 1].end;
  return unit;
}

function balanced(list: Token[], open: string): boolean {
  let depth = 0;
  for (const { text } of list) {
    if (text === open) depth += 1;
    else if (text === OPENING[open] && --depth < 0) return false;
  }
  return depth === 0;
}

/**
 * Measures the widths of pieces of formula source in ems, drawn together in one go (a piece
 * at a time costs KaTeX's setup each time); null when they cannot be drawn.
 */
export type Measure = (latex: readonly string[]) => number[] | null;

/** Room added between stacked lines. */
const LINE_GAP = '0.25em';

/** Below this many ems a row is not worth stacking. */
const LEAST_LINE_EMS = 2;

/** Characters of source measured, as a multiple of the formula's: stacking gives up past it. */
const MEASURED_PER_CHARACTER = 16;

class Stacker {
  private known = new Map<string, number>();
  private budget: number;

  constructor(
    readonly source: string,
    readonly measure: Measure,
  ) {
    this.budget = source.length * MEASURED_PER_CHARACTER;
  }

  /** The widths of pieces of source, measured together. */
  widths(latex: readonly string[]): number[] {
    const unknown = [...new Set(latex.filter((l) => !this.known.has(l)))];
    if (unknown.length > 0) {
      this.budget -= unknown.reduce((n, l) => n + l.length, 0);
      if (this.budget < 0) throw new Error('too much to measure');
      const measured = this.measure(unknown);
      if (measured === null || measured.length !== unknown.length) throw new Error('not drawn');
      unknown.forEach((l, i) => this.known.set(l, measured[i]));
    }
    return latex.map((l) => this.known.get(l)!);
  }

  width(latex: string): number {
    return this.widths([latex])[0];
  }

  text(from: number, to: number): string {
    return this.source.slice(from, to);
  }

  /** A unit's source, its rows replaced by `rows`; plain brackets grow with them. */
  rebuilt(unit: Unit, rows: string[]): string {
    if (unit.brackets) {
      const [open, close] = unit.brackets;
      return `\\left${open.text} ${rows[0]} \\right${close.text}${this.text(close.end, unit.end)}`;
    }
    let out = '';
    let at = unit.start;
    unit.rows.forEach((row, i) => {
      out += this.text(at, row.start) + rows[i];
      at = row.end;
    });
    return out + this.text(at, unit.end);
  }

  /** A unit within `limit` ems: its rows stacked; null when nothing in it can be. */
  unit(unit: Unit, limit: number): string | null {
    if (unit.rows.length === 0) return null;
    const [whole, ...rowWidths] = this.widths([
      this.text(unit.start, unit.end),
      ...unit.rows.map((r) => this.text(r.start, r.end)),
    ]);
    const room = limit - (whole - Math.max(...rowWidths));
    if (room < LEAST_LINE_EMS) return null;
    let changed = false;
    const rows = unit.rows.map((row, i) => {
      const own = this.text(row.start, row.end);
      if (rowWidths[i] <= room) return own;
      const made = this.row(row.units, room);
      if (made === null) return own;
      changed = true;
      return made;
    });
    return changed ? this.rebuilt(unit, rows) : null;
  }

  /**
   * The pieces of a row cut where a line may end: each opens with the operator cut at, or with
   * the factor of a product it was cut before.
   */
  pieces(units: Unit[]): Unit[][] {
    const out: Unit[][] = [[]];
    // After a bracket that never closes, nothing is cut: its end is not known.
    let unclosed = false;
    let operand: Unit['operand'] | null = null;
    units.forEach((u, i) => {
      const current = out[out.length - 1];
      const token = this.text(u.start, u.end);
      if (OPENING[token] && !u.brackets) unclosed = true;
      const cuts =
        !unclosed && u.cut !== undefined && current.length > 0 && current.at(-1)!.cut === undefined;
      const between =
        !unclosed && operand === null && current.at(-1)?.factor !== undefined && u.factor?.opens;
      if (cuts && SEPARATORS.has(u.cut!) && i < units.length - 1) {
        current.push(u);
        out.push([]);
      } else if ((cuts && !SEPARATORS.has(u.cut!)) || between) {
        out.push([u]);
      } else current.push(u);
      // An operand ends where Word's does: at a relation, at an operator outside an integral,
      // and at an integral's differential.
      const cut = u.cut ?? '';
      if (
        RELATIONS.has(cut) ||
        ((SIGNS.has(cut) || SEPARATORS.has(cut)) && operand !== 'integral') ||
        (operand === 'integral' && /^(?:d|\\mathrm\{d\})$/u.test(token.replace(/\s+/gu, '')))
      ) {
        operand = null;
      } else operand = u.operand ?? operand;
    });
    return out.filter((p) => p.length > 0);
  }

  /** A piece's source as it stands on its line: an operator that opens it kept binary. */
  pieceText(piece: Unit[], opens: boolean): string {
    const body = this.text(piece[0].start, piece.at(-1)!.end);
    return opens && piece[0].cut !== undefined && !SEPARATORS.has(piece[0].cut)
      ? `{}${body}`
      : body;
  }

  /** A row within `room` ems: cut into lines, or its widest units stacked; null when not. */
  row(units: Unit[], room: number): string | null {
    const pieces = this.pieces(units);
    if (pieces.length < 2) return this.fitted(units, room);
    const widths = this.widths(pieces.map((p, i) => this.pieceText(p, i > 0)));
    const lineOf = evenLines(widths, room);
    if (lineOf.at(-1) === 0) return this.fitted(units, room);
    const lines: Unit[][] = [];
    // A line is as wide as its pieces together.
    const lineWidths: number[] = [];
    pieces.forEach((p, i) => {
      if (i === 0 || lineOf[i] !== lineOf[i - 1]) {
        lines.push([]);
        lineWidths.push(0);
      }
      lines[lines.length - 1].push(...p);
      lineWidths[lineWidths.length - 1] += widths[i];
    });
    const texts = lines.map((line, i) => this.pieceText(line, i > 0));
    const rows = lines.map((line, i) => {
      const own = texts[i];
      if (lineWidths[i] <= room) return own;
      const fitted = this.fitted(line, room);
      if (fitted === null) return own;
      return i > 0 && line[0].cut !== undefined && !SEPARATORS.has(line[0].cut)
        ? `{}${fitted}`
        : fitted;
    });
    // A little room between lines: a line's scripts do not meet the next one's.
    return `\\begin{matrix*}[l] ${rows.join(` \\\\[${LINE_GAP}] `)} \\end{matrix*}`;
  }

  /** Units within `room` ems, their widest stacked as far as they can be; null when none. */
  fitted(units: Unit[], room: number): string | null {
    const widths = this.widths(units.map((u) => this.text(u.start, u.end)));
    const made: (string | null)[] = units.map(() => null);
    const widest = widths.map((_, i) => i).sort((a, b) => widths[b] - widths[a]);
    for (const i of widest) {
      const excess = widths.reduce((s, w) => s + w, 0) - room;
      if (excess <= 0) break;
      const stacked = this.unit(units[i], widths[i] - excess);
      if (stacked === null) continue;
      made[i] = stacked;
      // Measured only when another part may still need stacking.
      const more = widest.some((j) => made[j] === null && units[j].rows.length > 0);
      widths[i] = more ? this.width(stacked) : widths[i] - excess;
    }
    if (made.every((m) => m === null)) return null;
    // Units keep what stands between them (spaces, nothing else).
    return units
      .map(
        (u, i) =>
          (i > 0 ? this.text(units[i - 1].end, u.start) : '') +
          (made[i] ?? this.text(u.start, u.end)),
      )
      .join('');
  }
}

/**
 * The source of a formula with its parts wider than each of `limits` ems stacked within it, a
 * source for each limit, or null where none can be. `measure` gives the widths KaTeX draws
 * sources at; each is measured once for all limits.
 */
export function stackedSources(
  source: string,
  limits: readonly number[],
  measure: Measure,
): (string | null)[] {
  const stacker = new Stacker(source, measure);
  let row: Row;
  try {
    row = rowOf(new Reader(tokens(source)), 0);
  } catch {
    return limits.map(() => null);
  }
  return limits.map((limit) => {
    try {
      // The formula itself breaks after its top-level operators: each stretch fits on its own.
      // Its parts and the rows they hold are measured in one go.
      stacker.widths([
        ...row.units.map((u) => stacker.text(u.start, u.end)),
        ...row.units.flatMap((u) => u.rows.map((r) => stacker.text(r.start, r.end))),
      ]);
      let changed = false;
      const out = stacker.pieces(row.units).map((piece) => {
        const own = stacker.pieceText(piece, false);
        const fitted = stacker.fitted(piece, limit);
        if (fitted === null) return own;
        changed = true;
        return fitted;
      });
      return changed ? out.join(' ') : null;
    } catch {
      return null;
    }
  });
}
