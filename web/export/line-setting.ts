// Where Word and LibreOffice end the lines of a justified paragraph that holds formulas, so
// that none of its lines is stretched more than ordinary text. A justified line that wraps
// has its spaces widened to fill it: a formula (or the first line of a cut one) too wide for
// what is left beside the words before it moves to the next line, and the few spaces left
// take up the gap (19 pt between words). Such a line ends with a line break instead, which
// the document asks not to stretch (doNotExpandShiftReturn). Text is measured with the font's
// own widths, so its lines end where the readers end them; a formula only about (Word sets
// it at the text's size, LibreOffice at 12 pt, and its width is an estimate), so a line whose
// end a formula leaves uncertain ends with a break as well.
import { ASCII_WIDTHS, OTHER_WIDTHS, type FontStyle } from './font-widths';

/** How wide a part of a line prints, in ems of the document's 13 pt. */
export interface Extent {
  /** At most: what is sure to fit. */
  hi: number;
  /** At least. */
  lo: number;
}

/** Extra width a stretched space may take, in ems: about what a line of ordinary text leaves. */
const STRETCH_EMS = 0.3;
/**
 * About the widest word of ordinary text, in ems: a formula wider than this that moves to the
 * next line where a reader did not expect it leaves a wider gap than text does.
 */
const WIDE_EMS = 3;

const widthCache: Record<FontStyle, Map<string, number>> = {
  regular: new Map(),
  bold: new Map(),
  italic: new Map(),
  boldItalic: new Map(),
};
// Marks over and under a letter, which leave its width as it is; not the horn of ơ and ư.
const WIDTHLESS_MARKS = /[\u0300-\u031a\u031c-\u036f]/gu;

/** A character's advance width in 2048ths of an em; one em for what the font lacks. */
function characterWidth(c: string, style: FontStyle): number {
  const cached = widthCache[style].get(c);
  if (cached !== undefined) return cached;
  const code = c.codePointAt(0)!;
  let width = 2048;
  if (code >= 0x20 && code < 0x7f) width = ASCII_WIDTHS[style][code - 0x20];
  else if (OTHER_WIDTHS[style][c] !== undefined) width = OTHER_WIDTHS[style][c];
  else if (/^\p{M}$/u.test(c)) width = 0;
  else {
    const bare = c.normalize('NFD').replace(WIDTHLESS_MARKS, '').normalize('NFC');
    if (bare !== c && bare !== '')
      width = [...bare].reduce((w, b) => w + characterWidth(b, style), 0);
  }
  widthCache[style].set(c, width);
  return width;
}

/** How wide a text prints in the document's font, in ems of its size. */
export function textEms(text: string, format: { bold?: boolean; italic?: boolean } = {}): number {
  const style: FontStyle = format.bold
    ? format.italic
      ? 'boldItalic'
      : 'bold'
    : format.italic
      ? 'italic'
      : 'regular';
  let width = 0;
  for (const c of text.normalize('NFC')) width += characterWidth(c, style);
  return width / 2048;
}

/** Text: as wide as measured. */
export const exactly = (ems: number): Extent => ({ hi: ems, lo: ems });

interface Box extends Extent {
  /** The paragraph's part it starts with. */
  start: number;
  estimated: boolean;
}

/**
 * Follows a paragraph's parts as they are set, `room` ems to a line, and tells before which
 * parts a line break goes (`breaks`). Parts between spaces make a box, which a line never
 * breaks inside.
 */
export class LineSetter {
  /** The parts a line break goes before. */
  readonly breaks = new Set<number>();
  private line = { hi: 0, lo: 0, gaps: 0, estimated: false, empty: true };
  private box: Box | null = null;
  private spaces = { ems: 0, count: 0 };
  /** Whether this line starts where the readers start it. */
  private synced = true;

  constructor(readonly room: number) {}

  /**
   * Part `index`, `extent` wide, set against what precedes it; one that `opensLine` starts a
   * line of its own.
   */
  add(index: number, extent: Extent, opensLine = false): void {
    if (opensLine) {
      this.close();
      this.spaces = { ems: 0, count: 0 };
      if (!this.line.empty) this.breaks.add(index);
      this.newLine();
    }
    this.box ??= { start: index, hi: 0, lo: 0, estimated: false };
    this.box.hi += extent.hi;
    this.box.lo += extent.lo;
    this.box.estimated ||= extent.lo !== extent.hi;
  }

  /** `count` spaces, `ems` wide: a line may end there. */
  space(ems: number, count: number): void {
    this.close();
    this.spaces.ems += ems;
    this.spaces.count += count;
  }

  /** A line break of the paragraph's own. */
  lineBreak(): void {
    this.close();
    this.spaces = { ems: 0, count: 0 };
    this.newLine();
  }

  /** Sets what is still pending: call once the last part is added. */
  finish(): void {
    this.close();
  }

  /**
   * Ems sure to be left on the current line after what is pending; null at a line's start,
   * and 0 when where the line stands is not known.
   */
  roomLeft(): number | null {
    if (this.line.empty && !this.box) return null;
    if (!this.synced) return 0;
    const spaces = this.line.empty ? 0 : this.spaces.ems;
    return Math.max(0, this.room - this.line.hi - spaces - (this.box?.hi ?? 0));
  }

  private newLine(): void {
    this.line = { hi: 0, lo: 0, gaps: 0, estimated: false, empty: true };
    this.synced = true;
  }

  private place(box: Box, spaces: { ems: number; count: number }): void {
    const line = this.line;
    const before = line.empty ? 0 : spaces.ems;
    line.hi += before + Math.min(box.hi, this.room);
    line.lo += before + Math.min(box.lo, this.room);
    if (!line.empty) line.gaps += spaces.count;
    line.estimated ||= box.estimated;
    line.empty = false;
  }

  /** The box on the next line, as the readers wrap it. */
  private wrap(box: Box): void {
    const synced = this.synced;
    this.newLine();
    this.synced = synced;
    this.place(box, { ems: 0, count: 0 });
  }

  /** The box on the next line, after a line break. */
  private breakBefore(box: Box): void {
    this.breaks.add(box.start);
    this.newLine();
    this.place(box, { ems: 0, count: 0 });
  }

  /** Decides where the pending box goes: beside what is on the line, or on the next. */
  private close(): void {
    const box = this.box;
    if (!box) return;
    this.box = null;
    const spaces = this.spaces;
    this.spaces = { ems: 0, count: 0 };
    const line = this.line;
    const wide = box.estimated && box.hi > WIDE_EMS;
    if (line.empty || line.hi + spaces.ems + box.hi <= this.room) {
      // Where the line stands is not known: a wide formula starts a line of its own.
      if (!this.synced && wide && !line.empty) this.breakBefore(box);
      else this.place(box, spaces);
      return;
    }
    // The box may not fit: a reader may wrap it to the next line.
    if (!this.synced) {
      if (wide) this.breakBefore(box);
      else this.wrap(box);
      return;
    }
    if (!line.estimated && !box.estimated) {
      // Text alone: its lines end where the readers end them, and stretch as text does.
      this.wrap(box);
      return;
    }
    // How far the readers may stretch the line's spaces: where they surely wrap the box, by
    // what the line leaves with its formulas at their narrowest; where they may still set it
    // here, the line, a space longer, may then leave about a word, or what the box leaves.
    const wraps = line.lo + spaces.ems + box.lo > this.room;
    const stretch = wraps
      ? line.gaps > 0
        ? (this.room - line.lo) / line.gaps
        : 0
      : Math.min(WIDE_EMS, this.room - line.lo - spaces.ems - box.lo) / (line.gaps + 1);
    if (stretch > STRETCH_EMS || (!wraps && wide)) {
      this.breakBefore(box);
    } else {
      // A box that may still fit leaves where the next line starts unknown.
      this.wrap(box);
      this.synced = wraps;
    }
  }
}
