import { describe, expect, test } from 'vitest';
import { parseMarkdownLite } from './markup';
import { isEmptyDoc, toPlainText, type Inline, type RichDoc } from './model';

const t = (text: string): Inline => ({ type: 'text', text });
const b = (text: string): Inline => ({ type: 'text', text, marks: [{ type: 'bold' }] });
const f = (latex: string): Inline => ({ type: 'inlineMath', attrs: { latex } });
const p = (...content: Inline[]) => ({ type: 'paragraph' as const, content });
const ul = (...items: Inline[][]) => ({
  type: 'bulletList' as const,
  content: items.map((c) => ({ type: 'listItem' as const, content: [p(...c)] })),
});
const doc = (...content: RichDoc['content']): RichDoc => ({ type: 'doc', content });

describe('parseMarkdownLite', () => {
  test.each<[string, RichDoc]>([
    ['', doc()],
    ['\n  \n\t\n', doc()],
    [
      "**Khám phá:** Xét hàm số $y = x^2$. Tính $y'$, lập bảng.",
      doc(
        p(b('Khám phá:'), t(' Xét hàm số '), f('y = x^2'), t('. Tính '), f("y'"), t(', lập bảng.')),
      ),
    ],
    [
      "- Nếu $f'(x) > 0$ với mọi $x \\in K$ thì $f(x)$ đồng biến trên $K$.",
      doc(
        ul([
          t('Nếu '),
          f("f'(x) > 0"),
          t(' với mọi '),
          f('x \\in K'),
          t(' thì '),
          f('f(x)'),
          t(' đồng biến trên '),
          f('K'),
          t('.'),
        ]),
      ),
    ],
    ['$$x$$', doc(p(t('$'), f('x'), t('$')))],
    ['Giá $5 và $10', doc(p(t('Giá '), f('5 và '), t('10')))],
    ['**$x^2$**', doc(p(b('$x^2$')))],
    ['***x***', doc(p(t('*'), b('x'), t('*')))],
    ['$ $', doc(p(f(' ')))],
    ['$x * y$ và **a $b$ c**', doc(p(f('x * y'), t(' và '), b('a $b$ c')))],
    ['giá 5$', doc(p(t('giá 5$')))],
    ['a $$ b', doc(p(t('a $$ b')))],
    ['a **** b', doc(p(t('a **** b')))],
    ['*nghiêng*', doc(p(t('*nghiêng*')))],
    ['**a*b** còn lại', doc(p(t('**a*b** còn lại')))],
    ['- a\n\n- b', doc(ul([t('a')], [t('b')]))],
    ['- a\ntext\n- b', doc(ul([t('a')]), p(t('text')), ul([t('b')]))],
    ['-   x', doc(ul([t('  x')]))],
    ['- a\r\n- b\r\nc\r\n', doc(ul([t('a')], [t('b')]), p(t('c')))],
    [' - x', doc(p(t(' - x')))],
    ['1. x', doc(p(t('1. x')))],
    ['* x', doc(p(t('* x')))],
    ['-x', doc(p(t('-x')))],
    ['-\tx', doc(p(t('-\tx')))],
    ['- ', doc(p(t('-')))],
    ['-   \u00a0', doc(p(t('-')))],
    ['$a\nb$', doc(p(t('$a')), p(t('b$')))],
    ['  thụt lề  ', doc(p(t('  thụt lề')))],
    ['a\u2028\u2029 ', doc(p(t('a')))],
    ['a &amp; <b>', doc(p(t('a &amp; <b>')))],
  ])('%j', (markup, expected) => {
    expect(parseMarkdownLite(markup)).toEqual(expected);
  });

  test('a long run of inner spaces is kept and parses in one pass', () => {
    const gap = ' '.repeat(200_000);
    expect(parseMarkdownLite(`a${gap}b \t\n${gap}- c`)).toEqual(
      doc(p(t(`a${gap}b`)), p(t(`${gap}- c`))),
    );
  });

  test('CRLF endings give the same document as LF', () => {
    const lf = '**Đề:** cho $x$\n- một\n\n- hai $y$\nkết';
    expect(parseMarkdownLite(lf.replace(/\n/g, '\r\n'))).toEqual(parseMarkdownLite(lf));
  });
});

describe('toPlainText and isEmptyDoc', () => {
  test('blocks and list items each on their own line, formulas without dollars', () => {
    const d = parseMarkdownLite('Cho $x^2$ **và**\n- một\n- hai');
    expect(toPlainText(d)).toBe('Cho x^2 và\nmột\nhai');
  });

  test('nested lists, breaks and empty paragraphs', () => {
    const d: RichDoc = {
      type: 'doc',
      content: [
        { type: 'paragraph' },
        {
          type: 'orderedList',
          content: [
            {
              type: 'listItem',
              content: [
                { type: 'paragraph', content: [t('a'), { type: 'hardBreak' }, t('b')] },
                { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('c'))] }] },
              ],
            },
          ],
        },
      ],
    };
    expect(toPlainText(d)).toBe('\na\nb\nc');
  });

  test.each<[string, RichDoc, boolean]>([
    ['no blocks', doc(), true],
    ['spaces and breaks', doc(p(t('  '), { type: 'hardBreak' }), { type: 'paragraph' }), true],
    ['blank formula', doc(p(f('  '))), true],
    ['formula x', doc(p(f('x'))), false],
    ['list with text', doc(ul([t('a')])), false],
  ])('isEmptyDoc: %s', (_, d, empty) => {
    expect(isEmptyDoc(d)).toBe(empty);
  });
});
