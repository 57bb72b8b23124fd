// A drawing's glyphs are drawn from an attribute of their box (rich-doc.css writes it out as
// generated content), not from text in the page. The formula's MathML, kept beside the drawing
// for assistive technology, is then the one text of a formula in the page: WebKit reads out the
// text under a paragraph whether or not a part of it is hidden from assistive technology, and
// selecting, copying and finding would meet the formula twice.

const DRAWING = '<span class="katex-html"';
/** A tag, or a run of text between tags (KaTeX escapes "<", "&" and quotes in all text). */
const PART = /<[^>]*>|[^<]+/g;
const SPAN = /^<span\b[^>]*>$/;

/** KaTeX markup with the text of its drawing moved into `data-c` attributes. */
export function glyphsFromAttributes(markup: string): string {
  const at = markup.indexOf(DRAWING);
  if (at < 0) return markup;
  const parts = markup.slice(at).match(PART) ?? [];
  const out: string[] = [];
  parts.forEach((part, i) => {
    if (part.startsWith('<')) {
      out.push(part);
      return;
    }
    // A glyph's box: its text is all it holds.
    const open = out.at(-1);
    if (open && SPAN.test(open) && parts[i + 1] === '</span>') {
      out[out.length - 1] = `${open.slice(0, -1)} data-c="${part}">`;
    } else out.push(`<span data-c="${part}"></span>`);
  });
  return markup.slice(0, at) + out.join('');
}
