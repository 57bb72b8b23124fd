import { afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import katex from 'katex';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache } from './formula-drawing';
import { MATH_TOO_LARGE_TITLE } from './formula-limits';
import { MATH_ERROR_TITLE } from './math-span';
import { parseMarkdownLite } from './markup';
import type { Inline, RichDoc } from './model';
import { spokenFormulas } from './testing/spoken-formulas';
import { warmFormulaDrawing } from './testing/warm-drawing';

const p = (...content: Inline[]) => ({ type: 'paragraph' as const, content });
const f = (latex: string): Inline => ({ type: 'inlineMath', attrs: { latex } });
const doc = (...content: RichDoc['content']): RichDoc => ({ type: 'doc', content });

function view(d: RichDoc) {
  return render(<RichDocView doc={d} />).container.firstElementChild as HTMLElement;
}

beforeAll(warmFormulaDrawing);
afterEach(cleanup);

describe('RichDocView', () => {
  test('the empty document is an empty kx-doc block', () => {
    const el = view(doc());
    expect(el).toHaveClass('kx-doc');
    expect(el).toBeEmptyDOMElement();
  });

  test('blocks, nested numbered list, breaks and empty paragraphs keep their shape', () => {
    const el = view(
      doc(
        p({ type: 'text', text: 'a' }, { type: 'hardBreak' }, { type: 'text', text: 'b' }),
        { type: 'paragraph' },
        {
          type: 'bulletList',
          content: [
            {
              type: 'listItem',
              content: [
                p({ type: 'text', text: 'c' }),
                {
                  type: 'orderedList',
                  content: [{ type: 'listItem', content: [p({ type: 'text', text: 'd' })] }],
                },
              ],
            },
          ],
        },
      ),
    );
    expect(el.innerHTML).toBe(
      '<p>a<br>b</p><p></p><ul><li><p>c</p><ol><li><p>d</p></li></ol></li></ul>',
    );
  });

  test.each<[string[], string]>([
    [['bold', 'underline'], '<u><strong>x</strong></u>'],
    [['underline', 'bold'], '<strong><u>x</u></strong>'],
    [['italic', 'bold', 'italic'], '<em><strong><em>x</em></strong></em>'],
  ])('marks %j nest in array order', (marks, html) => {
    const typed = marks.map((type) => ({ type }) as { type: 'bold' });
    const el = view(doc(p({ type: 'text', text: 'x', marks: typed })));
    expect(el.querySelector('p')!.innerHTML).toBe(html);
  });

  test('a formula renders with KaTeX and is read from its MathML, not named by its source', () => {
    const latex = '\\frac{x^2 - 1}{2} \\ge \\sqrt{3}';
    const el = view(parseMarkdownLite(`Cho $${latex}$ thôi`));
    expect(el.querySelector('.kx-math .katex-html')).not.toBeNull();
    const [spoken] = spokenFormulas(el);
    expect(spoken).toMatchObject({ source: latex, role: null, label: null, drawingHidden: true });
    expect(spoken.mathml).toEqual(expect.arrayContaining(['math', 'mfrac', 'msup', 'msqrt']));
    expect(el.querySelector('p')).toHaveTextContent(/^Cho .* thôi$/);
  });

  test('a broken formula shows its source as text, marked, and the rest renders', () => {
    const el = view(parseMarkdownLite('Trước $\\frac{1}{2$ giữa $x$ sau'));
    const err = el.querySelector('[data-math-error]')!;
    expect(err.textContent).toBe('\\frac{1}{2');
    expect(err).toHaveAttribute('title', MATH_ERROR_TITLE);
    expect(err).toHaveClass('kx-math-error');
    expect(err.children).toHaveLength(0);
    expect(el.querySelectorAll('.kx-math')).toHaveLength(1);
    expect(el.textContent).toMatch(/^Trước \\frac\{1\}\{2 giữa .* sau$/);
  });

  test('a self-expanding macro stops at the expansion limit and shows as marked source', () => {
    const el = view(doc(p(f('\\def\\a{\\a\\a}\\a'))));
    expect(el.querySelector('[data-math-error]')).toHaveTextContent('\\def\\a{\\a\\a}\\a');
  });

  test('a letter typed as base letter + combining mark draws as the composed letter', () => {
    const el = view(doc(p(f('\\text{ca\u0323nh} = a'))));
    expect(el.querySelector('[data-math-error]')).toBeNull();
    expect(el.querySelector('.kx-math')).toHaveTextContent('cạnh');
  });

  test('a formula that would draw a huge box shows as a formula error; the rest renders', () => {
    const roots = '\\sqrt{'.repeat(150) + 'x' + '}'.repeat(150);
    const el = view(doc(p(f('x^2'), { type: 'text', text: ' và ' }, f(roots))));
    const err = el.querySelector('[data-math-error]')!;
    expect(err.textContent).toBe(roots);
    expect(err).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
    expect(el.querySelectorAll('.kx-math')).toHaveLength(1);
  });

  const tenfold = (body: string) =>
    `\\def\\a{${body}}\\def\\b{${'\\a'.repeat(10)}}\\def\\c{${'\\b'.repeat(10)}}\\c`;
  test.each([
    ['an unclosed brace', '\\frac{1}{2', MATH_ERROR_TITLE],
    ['an unknown command', '\\frca{1}{2}', MATH_ERROR_TITLE],
    ['a macro that never stops expanding', '\\def\\a{\\a\\a}\\a', MATH_TOO_LARGE_TITLE],
    ['a formula over 2,000 characters', 'x+'.repeat(1000) + 'y', MATH_TOO_LARGE_TITLE],
    ['150 nested roots', '\\sqrt{'.repeat(150) + 'x' + '}'.repeat(150), MATH_TOO_LARGE_TITLE],
    ['a macro bomb of letters', tenfold('xxxxxxxxxx'), MATH_TOO_LARGE_TITLE],
    ['900 nested braces', '{'.repeat(900) + 'x' + '}'.repeat(900), MATH_TOO_LARGE_TITLE],
    [
      'a macro repeating its argument 31 times, three deep',
      `\\def\\d#1{${'#1'.repeat(31)}}\\d{\\d{\\d{${'x'.repeat(1800)}}}}`,
      MATH_TOO_LARGE_TITLE,
    ],
    [
      'a macro repeating its argument 600 times',
      `\\def\\d#1{${'#1'.repeat(600)}}\\d{${'x'.repeat(600)}}`,
      MATH_TOO_LARGE_TITLE,
    ],
  ])('%s has its label', (_, latex, title) => {
    const err = view(doc(p(f(latex)))).querySelector('[data-math-error]');
    expect(err).toHaveAttribute('title', title);
    expect(err).toHaveTextContent(latex);
  });

  test.each([
    ['text', p({ type: 'text', text: '<img src=x onerror=alert(1)>' })],
    ['broken formula', p(f('<img src=x onerror=alert(1)> \\frac{'))],
    ['formula', p(f('<img src=x onerror=alert(1)>'))],
    ['\\href', p(f('\\href{javascript:alert(1)}{x}'))],
    ['\\url', p(f('\\url{javascript:alert(1)}'))],
    [
      '\\htmlClass and friends',
      p(f('\\htmlClass{x}{y} \\htmlData{a=b}{y} \\htmlId{i}{y} \\htmlStyle{color:red}{y}')),
    ],
    ['\\includegraphics', p(f('\\includegraphics{http://127.0.0.1/x.png}'))],
  ])('%s creates no element, link or handler from its content', (_, para) => {
    const el = view(doc(para));
    expect(el.querySelectorAll('img, a, script, iframe, [onerror], [href], [src]')).toHaveLength(0);
    expect(el.querySelector('[id="i"], .x, [data-a]')).toBeNull();
  });

  test('formulas are rendered once per source, and not again when the page re-renders', () => {
    clearFormulaCache();
    // KaTeX's build step, which its markup and the size checks both come from.
    const spy = vi.spyOn(
      katex as unknown as { __renderToDomTree: () => unknown },
      '__renderToDomTree',
    );
    const d = parseMarkdownLite('$a_1$ và $a_1$ và $b_1$');
    const { rerender } = render(<RichDocView doc={d} />);
    expect(spy).toHaveBeenCalledTimes(2);
    rerender(<RichDocView doc={d} />);
    rerender(<RichDocView doc={parseMarkdownLite('$b_1$')} />);
    expect(spy).toHaveBeenCalledTimes(2);
    spy.mockRestore();
  });
});
