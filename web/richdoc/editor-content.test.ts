import { expect, test } from 'vitest';
import { getSchema } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { toEditorContent } from './editor-content';
import { InlineMathNode } from './inline-math-node';

const schema = getSchema([StarterKit, InlineMathNode]);
const t = (text: string, marks?: string[]) =>
  marks ? { type: 'text', text, marks: marks.map((type) => ({ type })) } : { type: 'text', text };
const p = (...content: unknown[]) =>
  content.length ? { type: 'paragraph', content } : { type: 'paragraph' };
const li = (...content: unknown[]) => ({ type: 'listItem', content });
const ul = (...content: unknown[]) => ({ type: 'bulletList', content });
const ol = (...content: unknown[]) => ({ type: 'orderedList', content });
const doc = (...content: unknown[]) => ({ type: 'doc', content });

test.each<[string, unknown, unknown]>([
  ['empty document gets one paragraph', doc(), doc(p())],
  [
    'empty text dropped, the rest kept',
    doc(p(t('a'), t(''), t('b', ['bold']))),
    doc(p(t('a'), t('b', ['bold']))),
  ],
  ['paragraph of only empty text', doc(p(t('')), p(t('x'))), doc(p(), p(t('x')))],
  ['empty lists dropped', doc(ul(), p(t('x'))), doc(p(t('x')))],
  [
    'list item gets a paragraph first',
    doc(ol(li(ul(li(p(t('a'))))), li())),
    doc(ol(li(p(), ul(li(p(t('a'))))), li(p())), p()),
  ],
  [
    'repeated marks merged',
    doc(p(t('x', ['bold', 'italic', 'bold']))),
    doc(p(t('x', ['bold', 'italic']))),
  ],
  ['stray text in a list item wrapped', doc(ul(li(t('a')))), doc(ul(li(p(t('a')))), p())],
  [
    'a closing list followed by an empty paragraph',
    doc(p(t('x')), ul(li(p(t('a'))))),
    doc(p(t('x')), ul(li(p(t('a')))), p()),
  ],
])('%s, and the editor schema accepts it', (_, input, expected) => {
  const out = toEditorContent(input);
  expect(out).toEqual(expected);
  expect(() => schema.nodeFromJSON(out).check()).not.toThrow();
});

test('the unnormalised documents are what the editor would refuse', () => {
  expect(() => schema.nodeFromJSON(doc(p(t('a'), t('')))).check()).toThrow();
  expect(() => schema.nodeFromJSON(doc(ul())).check()).toThrow();
});
