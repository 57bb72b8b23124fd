import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { RichDocView } from './rich-doc-view';
import { parseMarkdownLite } from './markup';
import { copiedContent } from './formula-copy';
import { pending } from './testing/formula-docs';

afterEach(cleanup);

/** What a copy of `root` from `from` to `to` (its text nodes' offsets) gives the clipboard. */
function copyOf(root: Element, select: (range: Range) => void) {
  const range = document.createRange();
  select(range);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
  const data = new Map<string, string>();
  const event = new Event('copy', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { setData: (type: string, value: string) => data.set(type, value) },
  });
  root.dispatchEvent(event);
  return {
    copied: event.defaultPrevented,
    text: data.get('text/plain'),
    html: data.get('text/html'),
  };
}

describe('copying from a document shown read-only', () => {
  const markup = [
    '**Ví dụ:** Hàm số $y = \\sin x + \\cos 2x$ có  đạo hàm trên $\\mathbb{R}$.',
    "- Nếu $f'(x) > 0$ thì đồng biến.",
    '- Công thức lỗi $\\frac{1}{$ vẫn giữ.',
  ].join('\n');

  test("each formula is copied once: its source in the text, the program's formula in the HTML", async () => {
    const { container } = render(<RichDocView doc={parseMarkdownLite(markup)} />);
    await waitFor(() => expect(pending(container)).toHaveLength(0));
    const doc = container.querySelector('.kx-doc')!;
    const { copied, text, html } = copyOf(doc, (r) => r.selectNodeContents(doc));
    expect(copied).toBe(true);
    expect(text).toBe(
      [
        'Ví dụ: Hàm số $y = \\sin x + \\cos 2x$ có đạo hàm trên $\\mathbb{R}$.',
        "Nếu $f'(x) > 0$ thì đồng biến.",
        'Công thức lỗi $\\frac{1}{$ vẫn giữ.',
      ].join('\n'),
    );
    const box = document.createElement('div');
    box.innerHTML = html!;
    expect(box.querySelector('.katex, math, [aria-hidden]')).toBeNull();
    expect(
      [...box.querySelectorAll('span[data-type="inline-math"]')].map((s) => [
        s.getAttribute('data-latex'),
        s.textContent,
      ]),
    ).toEqual([
      ['y = \\sin x + \\cos 2x', '$y = \\sin x + \\cos 2x$'],
      ['\\mathbb{R}', '$\\mathbb{R}$'],
      ["f'(x) > 0", "$f'(x) > 0$"],
      ['\\frac{1}{', '$\\frac{1}{$'],
    ]);
    // The document's structure goes with it.
    expect(box.querySelector('strong')!.textContent).toBe('Ví dụ:');
    expect(box.querySelectorAll('ul > li')).toHaveLength(2);
  });

  test('a selection that starts or ends inside a formula takes the whole formula', async () => {
    const { container } = render(<RichDocView doc={parseMarkdownLite(markup)} />);
    await waitFor(() => expect(pending(container)).toHaveLength(0));
    const [first, second] = container.querySelectorAll('.kx-math');
    // From inside the first formula's MathML to inside the second's.
    const inside = (el: Element) => el.querySelector('mi')!.firstChild!;
    const { text } = copyOf(container, (r) => {
      r.setStart(inside(first), 0);
      r.setEnd(inside(second), 0);
    });
    expect(text).toBe('$y = \\sin x + \\cos 2x$ có đạo hàm trên $\\mathbb{R}$');
    // Within one formula only.
    const one = copyOf(container, (r) => r.selectNodeContents(first.querySelector('math')!));
    expect(one.text).toBe('$y = \\sin x + \\cos 2x$');
  });

  test('text without formulas is copied as the browser copies it', async () => {
    const { container } = render(<RichDocView doc={parseMarkdownLite('Không có công thức.')} />);
    const p = container.querySelector('p')!;
    expect(copyOf(p, (r) => r.selectNodeContents(p)).copied).toBe(false);
  });

  test.each([
    [
      'a table row: its cells on lines of their own',
      '<table><tr><td><p>a</p></td><td><p>$x$</p></td></tr></table>',
      'a\n$x$',
    ],
    ['a line break inside a paragraph', '<p>a<br>b</p>', 'a\nb'],
    [
      'buttons, icons and what is not printed are left out',
      '<p>a<button>Sửa</button><svg></svg><span class="kx-no-print">Xoá</span> b</p>',
      'a b',
    ],
  ])('%s', (_, html, text) => {
    const box = document.createElement('div');
    box.innerHTML = html.replace('$x$', '<span data-latex="x">x</span>');
    const fragment = document.createDocumentFragment();
    fragment.append(...box.childNodes);
    expect(copiedContent(fragment).text).toBe(text);
  });
});
