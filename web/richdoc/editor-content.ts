import type { Block, Inline, ListItem, Mark, RichDoc } from './model';
import { sanitizeDoc } from './sanitize';

/**
 * Brings a document into the shape the editor's schema accepts. The editor refuses a whole
 * document over one empty text node (and would then open it blank, so "Xong" would write
 * an empty field over the teacher's text): empty text and empty lists are dropped, every
 * list item starts with a paragraph, repeated marks are merged and the document ends with a
 * paragraph. The committed model is untouched by this; it only feeds the editor.
 */
export function toEditorContent(value: unknown): RichDoc {
  const content = blocks(sanitizeDoc(value).content);
  // The editor keeps a paragraph after a closing list; it starts with it, so that no later
  // step (the caret placed) adds it and moves what lies below the field.
  if (content.length === 0 || content[content.length - 1].type !== 'paragraph') {
    content.push({ type: 'paragraph' });
  }
  return { type: 'doc', content };
}

function blocks(input: Block[]): Block[] {
  const out: Block[] = [];
  for (const block of input) {
    if (block.type === 'paragraph') {
      const content = inlines(block.content ?? []);
      out.push(content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' });
      continue;
    }
    const items = block.content.map(item);
    if (items.length > 0) out.push({ type: block.type, content: items });
  }
  return out;
}

function item(input: ListItem): ListItem {
  const content = blocks(input.content);
  if (content[0]?.type !== 'paragraph') content.unshift({ type: 'paragraph' });
  return { type: 'listItem', content };
}

function inlines(input: Inline[]): Inline[] {
  const out: Inline[] = [];
  for (const node of input) {
    if (node.type !== 'text') {
      out.push(node);
      continue;
    }
    if (node.text === '') continue;
    const marks = uniqueMarks(node.marks ?? []);
    out.push(
      marks.length > 0
        ? { type: 'text', text: node.text, marks }
        : { type: 'text', text: node.text },
    );
  }
  return out;
}

function uniqueMarks(marks: Mark[]): Mark[] {
  const seen = new Set<string>();
  return marks.filter((m) => !seen.has(m.type) && (seen.add(m.type), true));
}
