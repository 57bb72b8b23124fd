import { describe, expect, test } from 'vitest';
import type { Paragraph } from 'docx';
import { parseMarkdownLite } from '../richdoc/markup';
import type { Block, RichDoc } from '../richdoc/model';
import {
  buildDocument,
  createBuildContext,
  inTableContext,
  nextListInstance,
  keptWithNextContext,
  type BuildContext,
} from './docx-builder';
import { richDocToParagraphs } from './rich-doc-to-docx';
import { all, openDocx, val } from './testing/docx-package';

interface Printed {
  text: string;
  /** "bullet 1", "number 2"…: the list style and its instance in order of appearance. */
  list: string | null;
  before: string | null;
  line: string | null;
  after: string | null;
  keepNext: boolean;
}

/** Builds the paragraphs into a document and reads them back as a reader would. */
async function printed(paragraphs: Paragraph[]): Promise<Printed[]> {
  const pkg = openDocx(
    await buildDocument({ title: 't', orientation: 'portrait', children: paragraphs }),
  );
  const numbering = pkg.xml('word/numbering.xml');
  const formatOf = new Map(
    all(numbering, 'w:abstractNum').map((a) => [
      a.getAttribute('w:abstractNumId'),
      val(a, 'w:numFmt') === 'bullet' ? 'bullet' : 'number',
    ]),
  );
  const nums = new Map(all(numbering, 'w:num').map((n) => [n.getAttribute('w:numId'), n]));
  const seen: string[] = [];
  return all(pkg.xml('word/document.xml'), 'w:p').map((p) => {
    const numId = val(p, 'w:numId');
    let list: string | null = null;
    if (numId !== null) {
      const num = nums.get(numId)!;
      // Every instance restarts at 1 and stays at the first level.
      expect(val(num, 'w:startOverride')).toBe('1');
      expect(val(p, 'w:ilvl')).toBe('0');
      if (!seen.includes(numId)) seen.push(numId);
      list = `${formatOf.get(val(num, 'w:abstractNumId'))} ${seen.indexOf(numId) + 1}`;
    }
    const spacing = all(p, 'w:spacing')[0];
    return {
      text: Array.from(p.getElementsByTagName('*'))
        .map((e) =>
          e.tagName === 'w:t' || e.tagName === 'm:t'
            ? e.textContent
            : e.tagName === 'w:br'
              ? '↵'
              : '',
        )
        .join(''),
      list,
      keepNext: all(p, 'w:keepNext').length > 0,
      before: spacing.getAttribute('w:before'),
      line: spacing.getAttribute('w:line'),
      after: spacing.getAttribute('w:after'),
    };
  });
}

const doc = (...content: Block[]): RichDoc => ({ type: 'doc', content });
const para = (text: string): Block => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const item = (...content: Block[]) => ({ type: 'listItem' as const, content });
const bullets = (...texts: string[]): Block => ({
  type: 'bulletList',
  content: texts.map((t) => item(para(t))),
});
const lead = [{ text: 'Câu 1. ', bold: true }];
const lines = (ps: Printed[]) => ps.map((p) => [p.text, p.list]);

describe('rich documents as Word paragraphs', () => {
  test('each list is an instance of its own; a numbered list after two bullet lists counts from 1', async () => {
    const ctx = createBuildContext();
    const rich = doc(para('Mở đầu'), bullets('a', 'b'), bullets('c'), {
      type: 'orderedList',
      content: [item(para('một'), para('vẫn một')), item(para('hai'))],
    });
    expect(lines(await printed(richDocToParagraphs(rich, ctx)))).toEqual([
      ['Mở đầu', null],
      ['a', 'bullet 1'],
      ['b', 'bullet 1'],
      ['c', 'bullet 2'],
      // Two paragraphs of the first item take two numbers; the second item shows 3.
      ['một', 'number 3'],
      ['vẫn một', 'number 3'],
      ['hai', 'number 3'],
    ]);
    expect(ctx.listSeq.n).toBe(3);
    // Lists of later texts in the same document keep counting instances.
    expect(nextListInstance(ctx)).toBe(4);
  });

  test('a nested list is an instance of its own, in its place, at the same level', async () => {
    const rich = doc({
      type: 'bulletList',
      content: [item(para('ngoài'), bullets('trong'), para('sau')), item(para('tiếp'))],
    });
    expect(lines(await printed(richDocToParagraphs(rich, createBuildContext())))).toEqual([
      ['ngoài', 'bullet 1'],
      ['trong', 'bullet 2'],
      ['sau', 'bullet 1'],
      ['tiếp', 'bullet 1'],
    ]);
  });

  test('the lead opens the first paragraph; the space before belongs to it alone', async () => {
    const ps = await printed(
      richDocToParagraphs(doc(para('Cho hàm số'), para('Tìm')), createBuildContext(), lead, 120),
    );
    expect(ps.map((p) => [p.text, p.before])).toEqual([
      ['Câu 1. Cho hàm số', '120'],
      ['Tìm', '0'],
    ]);
  });

  test('a list first, with a lead: the lead stands alone before the list', async () => {
    const ps = await printed(
      richDocToParagraphs(doc(bullets('a', 'b')), createBuildContext(), lead, 120),
    );
    // The lead keeps with the list it opens.
    expect(ps.map((p) => [p.text, p.list, p.before, p.keepNext])).toEqual([
      ['Câu 1. ', null, '120', true],
      ['a', 'bullet 1', '0', false],
      ['b', 'bullet 1', '0', false],
    ]);
  });

  test('in a context that keeps with the next, every paragraph does', async () => {
    const ps = await printed(
      richDocToParagraphs(
        doc(para('Cho hàm số'), bullets('a', 'b')),
        keptWithNextContext(createBuildContext()),
        lead,
      ),
    );
    expect(ps.map((p) => [p.text, p.keepNext])).toEqual([
      ['Câu 1. Cho hàm số', true],
      ['a', true],
      ['b', true],
    ]);
  });

  test('an empty document: the lead alone, or nothing', async () => {
    expect(richDocToParagraphs(doc(), createBuildContext())).toEqual([]);
    const ps = await printed(richDocToParagraphs(doc(), createBuildContext(), lead, 120));
    expect(ps.map((p) => [p.text, p.before])).toEqual([['Câu 1. ', '120']]);
  });

  test('marks, breaks and formulas; every failed formula of the document is counted', async () => {
    const ctx = createBuildContext();
    const rich: RichDoc = doc({
      type: 'paragraph',
      content: [
        { type: 'text', text: 'Đậm', marks: [{ type: 'bold' }, { type: 'italic' }] },
        { type: 'hardBreak' },
        { type: 'text', text: 'gạch', marks: [{ type: 'underline' }] },
        { type: 'inlineMath', attrs: { latex: 'x^2' } },
        { type: 'inlineMath', attrs: { latex: '\\frac{' } },
      ],
    });
    const paragraphs = richDocToParagraphs(rich, ctx);
    paragraphs.push(...richDocToParagraphs(doc(para('không công thức')), ctx));
    paragraphs.push(...richDocToParagraphs(parseMarkdownLite('Lại $\\frac{$ nữa'), ctx));
    expect(ctx.counter.failures).toBe(2);
    expect((await printed(paragraphs)).map((p) => p.text)).toEqual([
      'Đậm↵gạchx2\\frac{',
      'không công thức',
      'Lại \\frac{ nữa',
    ]);
    const pkg = openDocx(
      await buildDocument({ title: 't', orientation: 'portrait', children: paragraphs }),
    );
    const runs = all(all(pkg.xml('word/document.xml'), 'w:p')[0], 'w:r');
    expect(
      runs.map((r) => [r.textContent, all(r, 'w:b').length, all(r, 'w:i').length, val(r, 'w:u')]),
    ).toEqual([
      ['Đậm', 1, 1, null],
      ['', 0, 0, null],
      ['gạch', 0, 0, 'single'],
      ['\\frac{', 0, 0, null],
    ]);
  });

  test('in a table cell: tighter lines and nothing after, counting with the document', async () => {
    const ctx: BuildContext = createBuildContext();
    const cell = inTableContext(ctx);
    const ps = await printed(richDocToParagraphs(doc(para('ô'), bullets('x')), cell));
    expect(ps.map((p) => [p.text, p.line, p.after, p.list])).toEqual([
      ['ô', '276', '0', null],
      ['x', '276', '0', 'bullet 1'],
    ]);
    expect(ctx.listSeq.n).toBe(1);
    expect(ctx.inTable).toBe(false);
  });
});
