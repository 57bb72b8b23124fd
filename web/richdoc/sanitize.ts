import type { Block, Inline, ListItem, Mark, MarkType, Paragraph, RichDoc } from './model';

type JsonObject = Record<string, unknown>;

// A damaged draft can nest far deeper than any real document; past this many levels the
// rest is dropped rather than risking the call stack. A kept node never ends up deeper in
// the result than it was in the input, so the cut leaves sanitised documents unchanged.
const MAX_DEPTH = 200;

const MARK_TYPES: ReadonlySet<string> = new Set<MarkType>(['bold', 'italic', 'underline']);
const BLOCK_CHILD_TYPES: ReadonlySet<string> = new Set([
  'paragraph',
  'bulletList',
  'orderedList',
  'blockquote',
]);
const INLINE_TYPES: ReadonlySet<string> = new Set(['text', 'inlineMath', 'hardBreak']);

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function childrenOf(node: JsonObject): unknown[] {
  return Array.isArray(node.content) ? node.content : [];
}

/**
 * Reduces any JSON value (stored data, editor output) to a well-formed document that holds
 * only the model's node types, marks and keys. Idempotent.
 */
export function sanitizeDoc(value: unknown): RichDoc {
  if (!isObject(value) || value.type !== 'doc') return { type: 'doc', content: [] };
  return { type: 'doc', content: sanitizeBlocks(childrenOf(value), 1) };
}

function sanitizeBlocks(nodes: unknown[], depth: number): Block[] {
  // Past the limit nothing is kept, stray inlines included: a paragraph made for them here
  // would itself stand past the limit, and a second pass would drop it.
  if (depth > MAX_DEPTH) return [];
  const out: Block[] = [];
  // Inlines standing where blocks belong are kept, gathered into one paragraph per run.
  let stray: Inline[] | null = null;
  const flush = () => {
    if (stray !== null) out.push(paragraph(stray));
    stray = null;
  };
  for (const node of nodes) {
    if (isObject(node) && typeof node.type === 'string' && INLINE_TYPES.has(node.type)) {
      appendAll((stray ??= []), sanitizeInline(node, 1));
      continue;
    }
    flush();
    appendAll(out, sanitizeBlock(node, depth));
  }
  flush();
  return out;
}

function paragraph(content: Inline[]): Paragraph {
  return content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
}

function sanitizeBlock(node: unknown, depth: number): Block[] {
  if (!isObject(node) || depth > MAX_DEPTH) return [];
  const children = childrenOf(node);
  if (node.type === 'bulletList' || node.type === 'orderedList') {
    const items: ListItem[] = [];
    for (const child of children) {
      if (!isObject(child)) continue;
      items.push({ type: 'listItem', content: sanitizeBlocks(childrenOf(child), depth + 1) });
    }
    return [{ type: node.type, content: items }];
  }
  if (node.type === 'paragraph') return [paragraph(sanitizeInlines(children, 1))];
  const hasBlocks = children.some(
    (c) => isObject(c) && typeof c.type === 'string' && BLOCK_CHILD_TYPES.has(c.type),
  );
  if (hasBlocks) return sanitizeBlocks(children, depth + 1);
  return [paragraph(sanitizeInlines(children, 1))];
}

function sanitizeInlines(nodes: unknown[], depth: number): Inline[] {
  const out: Inline[] = [];
  for (const node of nodes) appendAll(out, sanitizeInline(node, depth));
  return out;
}

// push(...items) passes every item as an argument and overflows the stack on very wide input.
function appendAll<T>(out: T[], items: T[]): void {
  for (const item of items) out.push(item);
}

function sanitizeInline(node: unknown, depth: number): Inline[] {
  if (!isObject(node) || depth > MAX_DEPTH) return [];
  if (node.type === 'text' && typeof node.text === 'string') {
    const marks = sanitizeMarks(node.marks);
    return [
      marks.length > 0
        ? { type: 'text', text: node.text, marks }
        : { type: 'text', text: node.text },
    ];
  }
  if (node.type === 'inlineMath' && isObject(node.attrs) && typeof node.attrs.latex === 'string') {
    return [{ type: 'inlineMath', attrs: { latex: node.attrs.latex } }];
  }
  if (node.type === 'hardBreak') return [{ type: 'hardBreak' }];
  return sanitizeInlines(childrenOf(node), depth + 1);
}

function sanitizeMarks(marks: unknown): Mark[] {
  if (!Array.isArray(marks)) return [];
  const out: Mark[] = [];
  for (const m of marks) {
    if (isObject(m) && typeof m.type === 'string' && MARK_TYPES.has(m.type)) {
      out.push({ type: m.type as MarkType });
    }
  }
  return out;
}
