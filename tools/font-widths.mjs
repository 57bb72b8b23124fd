// Writes web/export/font-widths.ts: the advance widths of the documents' font, read from
// Liberation Serif (fonts-liberation2), which has Times New Roman's widths and which
// LibreOffice sets in its place.
// Usage: node tools/font-widths.mjs [font folder]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const folder = process.argv[2] ?? '/usr/share/fonts/truetype/liberation2';
const STYLES = { regular: 'Regular', bold: 'Bold', italic: 'Italic', boldItalic: 'BoldItalic' };
/** Beyond ASCII: what Vietnamese text and the teachers' punctuation use. */
const OTHERS = [...'\u00a0°±×÷«»ĂăĐđƠơƯư–—‘’“”•…−'];

/** A TrueType font's advance width of each character, in its units per em. */
function advanceWidths(file) {
  const b = readFileSync(file);
  const tables = {};
  for (let i = 0; i < b.readUInt16BE(4); i++) {
    tables[b.toString('latin1', 12 + 16 * i, 16 + 16 * i)] = b.readUInt32BE(20 + 16 * i);
  }
  const unitsPerEm = b.readUInt16BE(tables.head + 18);
  const metrics = b.readUInt16BE(tables.hhea + 34);
  // The Windows Unicode character map, format 4.
  let map;
  for (let i = 0; i < b.readUInt16BE(tables.cmap + 2); i++) {
    const at = tables.cmap + 4 + 8 * i;
    if (b.readUInt16BE(at) === 3 && b.readUInt16BE(at + 2) === 1) {
      map = tables.cmap + b.readUInt32BE(at + 4);
    }
  }
  const segments = b.readUInt16BE(map + 6);
  const ends = map + 14;
  const starts = ends + segments + 2;
  const deltas = starts + segments;
  const offsets = deltas + segments;
  const glyph = (c) => {
    for (let s = 0; s < segments; s += 2) {
      if (c > b.readUInt16BE(ends + s)) continue;
      const start = b.readUInt16BE(starts + s);
      if (c < start) return 0;
      const delta = b.readInt16BE(deltas + s);
      const offset = b.readUInt16BE(offsets + s);
      if (offset === 0) return (c + delta) & 0xffff;
      const g = b.readUInt16BE(offsets + s + offset + 2 * (c - start));
      return g === 0 ? 0 : (g + delta) & 0xffff;
    }
    return 0;
  };
  return (c) => {
    const g = glyph(c);
    if (g === 0) return null;
    return Math.round(
      (b.readUInt16BE(tables.hmtx + 4 * Math.min(g, metrics - 1)) * 2048) / unitsPerEm,
    );
  };
}

const ascii = {};
const others = {};
for (const [style, name] of Object.entries(STYLES)) {
  const width = advanceWidths(join(folder, `LiberationSerif-${name}.ttf`));
  ascii[style] = Array.from({ length: 95 }, (_, i) => width(0x20 + i));
  others[style] = {};
  for (const character of OTHERS) {
    const c = character.codePointAt(0);
    const w = width(c);
    if (w === null) continue;
    // A letter as wide as its base letter needs no entry of its own.
    const base = String.fromCodePoint(c).normalize('NFD').codePointAt(0);
    if (base !== c && base >= 0x20 && base < 0x7f && ascii[style][base - 0x20] === w) continue;
    others[style][String.fromCodePoint(c)] = w;
  }
}

const list = (values) => `[${values.join(', ')}]`;
// A space is written as its escape, which reads as what it is.
const key = (c) =>
  /\s/u.test(c) ? `'\\u${c.codePointAt(0).toString(16).padStart(4, '0')}'` : JSON.stringify(c);
const record = (entries) =>
  `{ ${Object.entries(entries)
    .map(([c, w]) => `${key(c)}: ${w}`)
    .join(', ')} }`;
const styles = (table, write) =>
  Object.keys(STYLES)
    .map((style) => `  ${style}: ${write(table[style])},`)
    .join('\n');

writeFileSync(
  new URL('../web/export/font-widths.ts', import.meta.url),
  `// The advance widths of Times New Roman, the documents' font, in 2048ths of an em, as
// Liberation Serif has them (LibreOffice sets it in Times New Roman's place, and its widths
// are the same). Written by tools/font-widths.mjs.

export type FontStyle = ${Object.keys(STYLES)
    .map((s) => `'${s}'`)
    .join(' | ')};

/** The printable ASCII characters, from the space (U+0020) to the tilde (U+007E). */
export const ASCII_WIDTHS: Record<FontStyle, readonly number[]> = {
${styles(ascii, list)}
};

/**
 * Other characters of Vietnamese text and its punctuation whose width is not that of their
 * base letter (đ, ơ, ư, dashes, quotes); a letter with marks is as wide as its base letter.
 */
export const OTHER_WIDTHS: Record<FontStyle, Readonly<Record<string, number>>> = {
${styles(others, record)}
};
`,
);
