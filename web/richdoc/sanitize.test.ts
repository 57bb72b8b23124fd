import { describe, expect, test } from 'vitest';
import fc from 'fast-check';
import { sanitizeDoc } from './sanitize';
import { parseMarkdownLite } from './markup';

const t = (text: string, marks?: string[]) =>
  marks ? { type: 'text', text, marks: marks.map((type) => ({ type })) } : { type: 'text', text };
const f = (latex: unknown, extra: object = {}) => ({
  type: 'inlineMath',
  attrs: { latex },
  ...extra,
});
const p = (...content: unknown[]) => ({ type: 'paragraph', content });
const li = (...content: unknown[]) => ({ type: 'listItem', content });
const list = (type: string, ...content: unknown[]) => ({ type, content });
const doc = (...content: unknown[]) => ({ type: 'doc', content });
const EMPTY = doc();
const EMPTY_P = { type: 'paragraph' };

describe('sanitizeDoc', () => {
  test.each<[string, unknown, unknown]>([
    ['null', null, EMPTY],
    ['an array', [doc(p(t('a')))], EMPTY],
    ['a text', 'doc', EMPTY],
    ['a number', 7, EMPTY],
    ['a paragraph at the root', p(t('a')), EMPTY],
    ['a doc without content', { type: 'doc' }, EMPTY],
    ['a doc with non-array content', { type: 'doc', content: { 0: p() } }, EMPTY],
    [
      'marks: strike, code and link dropped, the rest kept in order with repeats, attrs dropped',
      doc(
        p({
          type: 'text',
          text: 'x',
          marks: [
            { type: 'underline', attrs: { a: 1 } },
            { type: 'strike' },
            { type: 'code' },
            { type: 'link', attrs: { href: 'javascript:alert(1)' } },
            { type: 'bold' },
            'italic',
            { type: 'bold' },
          ],
        }),
      ),
      doc(p(t('x', ['underline', 'bold', 'bold']))),
    ],
    ['no marks left: key dropped', doc(p(t('x', ['strike']))), doc(p(t('x')))],
    [
      'non-array marks',
      doc(p({ type: 'text', text: 'x', marks: { type: 'bold' } })),
      doc(p(t('x'))),
    ],
    ['empty text stays', doc(p(t(''))), doc(p(t('')))],
    [
      'numbered list loses start and every other attribute',
      doc({
        type: 'orderedList',
        attrs: { start: 3, type: null },
        content: [{ type: 'listItem', attrs: { x: 1 }, content: [p(t('a'))] }],
      }),
      doc(list('orderedList', li(p(t('a'))))),
    ],
    [
      'list children: any object becomes an item, others dropped',
      doc(list('bulletList', { type: 'whatever', content: [p(t('a'))] }, 'x', null, {})),
      doc(list('bulletList', li(p(t('a'))), li())),
    ],
    ['empty list kept', doc({ type: 'bulletList' }), doc(list('bulletList'))],
    [
      'quotation unwrapped into its paragraphs',
      doc({ type: 'blockquote', content: [p(t('a')), p(t('b'))] }),
      doc(p(t('a')), p(t('b'))),
    ],
    [
      'heading becomes a paragraph with its text',
      doc({ type: 'heading', attrs: { level: 2 }, content: [t('Tiêu đề', ['bold'])] }),
      doc(p(t('Tiêu đề', ['bold']))),
    ],
    [
      'code block becomes a paragraph',
      doc({ type: 'codeBlock', attrs: { language: 'js' }, content: [t('x = 1')] }),
      doc(p(t('x = 1'))),
    ],
    ['horizontal rule becomes an empty paragraph', doc({ type: 'horizontalRule' }), doc(EMPTY_P)],
    [
      'paragraph with nothing left has no content key',
      doc(p(5, null, { type: 'image', attrs: { src: 'x' } })),
      doc(EMPTY_P),
    ],
    [
      'link and nested paragraph unwrapped inside a paragraph',
      doc(p({ type: 'link', attrs: { href: 'x' }, content: [t('nhãn')] }, p(t('trong')))),
      doc(p(t('nhãn'), t('trong'))),
    ],
    [
      'formula keeps only its latex; broken formula and textless text vanish',
      doc(p(f('x^2', { marks: [] }), f(3), { type: 'text' })),
      doc(p(f('x^2'))),
    ],
    [
      'formula attributes other than latex dropped',
      doc(p({ type: 'inlineMath', attrs: { latex: 'x', display: true } })),
      doc(p(f('x'))),
    ],
    [
      'hard break loses its attributes',
      doc(p({ type: 'hardBreak', attrs: { a: 1 }, marks: [{ type: 'bold' }] })),
      doc(p({ type: 'hardBreak' })),
    ],
    [
      'stray inlines in block position are wrapped, one paragraph per run',
      doc(t('a'), f('x'), p(t('b')), { type: 'hardBreak' }),
      doc(p(t('a'), f('x')), p(t('b')), p({ type: 'hardBreak' })),
    ],
    [
      'stray inline inside a list item',
      doc(list('bulletList', li(t('a')))),
      doc(list('bulletList', li(p(t('a'))))),
    ],
    [
      'extra keys on every node dropped',
      {
        type: 'doc',
        attrs: { a: 1 },
        extra: true,
        content: [
          { type: 'paragraph', attrs: { textAlign: 'left' }, content: [{ ...t('a'), id: 1 }] },
        ],
      },
      doc(p(t('a'))),
    ],
  ])('%s', (_, input, expected) => {
    expect(sanitizeDoc(input)).toEqual(expected);
  });

  test('parser output passes through unchanged', () => {
    const d = parseMarkdownLite('**Đề:** $x$\n- a\n- **b** $c$\nkết');
    expect(sanitizeDoc(d)).toEqual(d);
  });

  test('absurdly deep input gives a document instead of overflowing the stack', () => {
    let listy: unknown = p(t('đáy'));
    let wrappy: unknown = t('đáy');
    for (let i = 0; i < 100_000; i++) {
      listy = { type: 'bulletList', content: [{ type: 'listItem', content: [listy] }] };
      wrappy = { type: 'link', content: [wrappy] };
    }
    const a = sanitizeDoc(doc(listy, p(wrappy), p(t('sau'))));
    expect(a.type).toBe('doc');
    expect(a.content).toHaveLength(3);
    expect(a.content[2]).toEqual(p(t('sau')));
    expect(sanitizeDoc(a)).toEqual(a);
  });

  test('absurdly wide input gives a document too', () => {
    const n = 300_000;
    const texts = Array.from({ length: n }, () => t('a'));
    const paras = Array.from({ length: n }, () => EMPTY_P);
    const a = sanitizeDoc({
      type: 'doc',
      content: ([{ type: 'blockquote', content: paras }] as unknown[]).concat(
        p({ type: 'link', content: texts }),
        texts,
      ),
    });
    expect(a.content).toHaveLength(n + 2);
    expect((a.content[n] as { content: unknown[] }).content).toHaveLength(n);
    expect((a.content[n + 1] as { content: unknown[] }).content).toHaveLength(n);
  });
});

// Nodes drawn from the model's vocabulary plus foreign ones, so the generator reaches every rule.
const NODE_TYPES = [
  'doc',
  'paragraph',
  'bulletList',
  'orderedList',
  'listItem',
  'text',
  'inlineMath',
  'hardBreak',
  'blockquote',
  'heading',
  'link',
  'image',
];
const MARK_TYPES = ['bold', 'italic', 'underline', 'strike', 'code', 'link'];
const jsonNode = fc.letrec((tie) => ({
  value: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    fc.constantFrom(null, true, 0, 'x', ''),
    tie('node'),
    fc.array(tie('value'), { maxLength: 3 }),
  ),
  node: fc.record(
    {
      type: fc.oneof(
        { weight: 8, arbitrary: fc.constantFrom(...NODE_TYPES) },
        fc.string(),
        fc.integer(),
      ),
      content: fc.oneof(
        { weight: 4, arbitrary: fc.array(tie('node'), { maxLength: 4 }) },
        tie('value'),
      ),
      text: fc.oneof(fc.string(), fc.integer()),
      attrs: fc.oneof(
        fc.record({ latex: fc.oneof(fc.string(), fc.integer()), start: fc.integer() }),
        tie('value'),
      ),
      marks: fc.oneof(
        fc.array(
          fc.oneof(
            fc.record({ type: fc.constantFrom(...MARK_TYPES), attrs: fc.object() }),
            tie('value'),
          ),
          { maxLength: 3 },
        ),
        tie('value'),
      ),
      extra: fc.jsonValue({ maxDepth: 1 }),
    },
    { requiredKeys: ['type'] },
  ),
}));
const anyInput = fc.oneof(fc.jsonValue(), {
  weight: 4,
  arbitrary: jsonNode.node.map((n) => ({ ...n, type: 'doc' })),
});

const ALLOWED_KEYS: Record<string, string[]> = {
  doc: ['type', 'content'],
  paragraph: ['type', 'content'],
  bulletList: ['type', 'content'],
  orderedList: ['type', 'content'],
  listItem: ['type', 'content'],
  text: ['type', 'text', 'marks'],
  inlineMath: ['type', 'attrs'],
  hardBreak: ['type'],
};

// Which node types may stand where: the document and list items hold blocks, lists hold
// list items, paragraphs hold inlines.
const PLACES: Record<string, string[]> = {
  doc: ['paragraph', 'bulletList', 'orderedList'],
  paragraph: ['text', 'inlineMath', 'hardBreak'],
  bulletList: ['listItem'],
  orderedList: ['listItem'],
  listItem: ['paragraph', 'bulletList', 'orderedList'],
};

function modelKeysOnly(node: Record<string, unknown>, place = ['doc']): boolean {
  const allowed = ALLOWED_KEYS[String(node.type)];
  if (!place.includes(String(node.type))) return false;
  if (!allowed || Object.keys(node).some((k) => !allowed.includes(k))) return false;
  if (node.type === 'inlineMath') {
    const attrs = node.attrs as Record<string, unknown>;
    return Object.keys(attrs).join() === 'latex' && typeof attrs.latex === 'string';
  }
  if (node.type === 'text') {
    const marks = node.marks as Array<Record<string, unknown>> | undefined;
    if (typeof node.text !== 'string') return false;
    if (marks === undefined) return true;
    return (
      marks.length > 0 &&
      marks.every(
        (m) =>
          Object.keys(m).join() === 'type' &&
          ['bold', 'italic', 'underline'].includes(String(m.type)),
      )
    );
  }
  if (node.type === 'hardBreak') return true;
  // A paragraph without inlines has no content key at all; every other node has one.
  if (node.type === 'paragraph' && node.content === undefined) return true;
  const content = node.content as Array<Record<string, unknown>>;
  if (!Array.isArray(content)) return false;
  if (node.type === 'paragraph' && content.length === 0) return false;
  return content.every((child) => modelKeysOnly(child, PLACES[String(node.type)]));
}

test('property: sanitising is idempotent and leaves only model keys', () => {
  fc.assert(
    fc.property(anyInput, (x) => {
      const once = sanitizeDoc(x);
      expect(sanitizeDoc(once)).toEqual(once);
      expect(sanitizeDoc(JSON.parse(JSON.stringify(once)))).toEqual(once);
      expect(modelKeysOnly(once as unknown as Record<string, unknown>)).toBe(true);
    }),
    { numRuns: 500 },
  );
}, 30_000);

// Deep chains of wrappers around the cut-off depth, with stray inlines and foreign nodes on
// the way: the cut must leave a result that a second pass keeps as it is.
// Wrappers that each add one level that the cut counts; a heading or paragraph around them
// would switch to inline content, which is flattened rather than cut. A quotation is
// unwrapped, so the levels under it stand one higher in the result: rare, or no chain would
// reach the cut in the result.
const WRAPPER = fc.oneof(
  { weight: 300, arbitrary: fc.constantFrom('bulletList', 'orderedList') },
  { weight: 1, arbitrary: fc.constant('blockquote') },
);
const SIDE_NODES: unknown[] = [
  t('chữ', ['bold']),
  f('x^2'),
  { type: 'hardBreak' },
  p(t('đoạn')),
  EMPTY_P,
  { type: 'heading', content: [t('mục')] },
  list('bulletList'),
  { type: 'image' },
  'rác',
];
const deepInput = fc
  .oneof(fc.integer({ min: 1, max: 240 }), fc.integer({ min: 195, max: 205 }))
  .chain((depth) =>
    fc.record({
      spine: fc.array(
        fc.record({
          kind: WRAPPER,
          stray: fc.boolean(),
          sibling: fc.option(fc.constantFrom(...SIDE_NODES), { freq: 4 }),
        }),
        { minLength: depth, maxLength: depth },
      ),
      leaf: fc.constantFrom(...SIDE_NODES),
    }),
  )
  .map(({ spine, leaf }) => {
    let inner: unknown = leaf;
    for (const { kind, stray, sibling } of spine) {
      const content: unknown[] = [inner];
      if (stray) content.push(t('lạc chỗ'));
      if (sibling !== null) content.unshift(sibling);
      inner = kind.endsWith('List') ? list(kind, li(...content)) : { type: kind, content };
    }
    return doc(inner);
  });

test('property: sanitising is idempotent at every depth, around the cut-off too', () => {
  fc.assert(
    fc.property(deepInput, (x) => {
      const once = sanitizeDoc(x);
      expect(sanitizeDoc(once)).toEqual(once);
      expect(modelKeysOnly(once as unknown as Record<string, unknown>)).toBe(true);
    }),
    { numRuns: 200 },
  );
});
