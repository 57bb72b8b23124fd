/**
 * The rich document: paragraphs, lists, marked text, inline formulas and line breaks.
 * These shapes are stored inside drafts verbatim, so key names must not change.
 */

export type MarkType = 'bold' | 'italic' | 'underline';

export interface Mark {
  type: MarkType;
}

export interface TextNode {
  type: 'text';
  text: string;
  marks?: Mark[];
}

export interface InlineMath {
  type: 'inlineMath';
  attrs: { latex: string };
}

export interface HardBreak {
  type: 'hardBreak';
}

export type Inline = TextNode | InlineMath | HardBreak;

export interface Paragraph {
  type: 'paragraph';
  content?: Inline[];
}

export interface ListItem {
  type: 'listItem';
  content: Block[];
}

export interface BulletList {
  type: 'bulletList';
  content: ListItem[];
}

export interface OrderedList {
  type: 'orderedList';
  content: ListItem[];
}

export type Block = Paragraph | BulletList | OrderedList;

export interface RichDoc {
  type: 'doc';
  content: Block[];
}

export function emptyDoc(): RichDoc {
  return { type: 'doc', content: [] };
}

/** Flattens a document: blocks and list items on their own lines, formulas as their source. */
export function toPlainText(doc: RichDoc): string {
  return doc.content.map(blockText).join('\n');
}

function blockText(block: Block): string {
  if (block.type === 'paragraph') {
    return (block.content ?? []).map(inlineText).join('');
  }
  return block.content.map((item) => item.content.map(blockText).join('\n')).join('\n');
}

function inlineText(node: Inline): string {
  if (node.type === 'text') return node.text;
  if (node.type === 'inlineMath') return node.attrs.latex;
  return '\n';
}

export function isEmptyDoc(doc: RichDoc): boolean {
  return toPlainText(doc).trim() === '';
}
