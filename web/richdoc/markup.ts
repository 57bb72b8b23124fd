import type { Inline, ListItem, Paragraph, RichDoc } from './model';

// Formula or bold, whichever starts first; the regex engine picks the left-most match.
const INLINE = /\$([^$\n]+)\$|\*\*([^*\n]+)\*\*/g;

/**
 * Parses the service's line markup: "- " bullet lines, other lines as paragraphs, and
 * inline $formula$ and **bold**. Written by hand on purpose: it has no other syntax, no
 * nesting and no escapes, and a general Markdown parser would read these texts differently.
 */
export function parseMarkdownLite(markup: string): RichDoc {
  const doc: RichDoc = { type: 'doc', content: [] };
  for (const raw of markup.split('\n')) {
    // trimEnd removes whitespace in the broad sense (NBSP, CR, line and paragraph
    // separators) in linear time; /\s+$/ is quadratic on a long run of inner spaces.
    const line = raw.trimEnd();
    if (line === '') continue;
    if (line.startsWith('- ')) {
      const item: ListItem = { type: 'listItem', content: [paragraphOf(line.slice(2))] };
      const last = doc.content[doc.content.length - 1];
      if (last?.type === 'bulletList') last.content.push(item);
      else doc.content.push({ type: 'bulletList', content: [item] });
    } else {
      doc.content.push(paragraphOf(line));
    }
  }
  return doc;
}

function paragraphOf(text: string): Paragraph {
  const content = parseInline(text);
  return content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
}

function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let at = 0;
  for (const m of text.matchAll(INLINE)) {
    const start = m.index;
    if (start > at) out.push({ type: 'text', text: text.slice(at, start) });
    if (m[1] !== undefined) out.push({ type: 'inlineMath', attrs: { latex: m[1] } });
    else out.push({ type: 'text', text: m[2], marks: [{ type: 'bold' }] });
    at = start + m[0].length;
  }
  if (at < text.length) out.push({ type: 'text', text: text.slice(at) });
  return out;
}
