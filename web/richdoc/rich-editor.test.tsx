import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { RichEditor } from './lazy-rich-editor';
import type { RichDoc } from './model';

afterEach(cleanup);

const DOC = {
  type: 'doc',
  content: [
    {
      type: 'paragraph',
      content: [
        { type: 'text', text: 'Trước' },
        { type: 'text', text: '' },
        { type: 'inlineMath', attrs: { latex: 'x^2' } },
      ],
    },
    { type: 'bulletList', content: [] },
  ],
} as unknown as RichDoc;

// The first import of the editor chunk is transformed on the fly, hence the long limits.
test(
  'shows the loading block, then the editor, its toolbar and document',
  { timeout: 30_000 },
  async () => {
    const onChange = vi.fn();
    render(<RichEditor label="Đề bài" value={DOC} onChange={onChange} />);
    expect(screen.getByRole('status', { name: 'Đang mở trình sửa' })).toBeInTheDocument();

    const box = await screen.findByRole('textbox', { name: 'Đề bài' }, { timeout: 20_000 });
    expect(box).toHaveClass('kx-doc');
    expect(box).toHaveAttribute('aria-multiline', 'true');
    // The empty text node did not blank the document.
    expect(box).toHaveTextContent('Trước');
    expect(box.querySelector('.kx-editor-math .katex')).not.toBeNull();

    const toolbar = screen.getByRole('toolbar', { name: 'Định dạng: Đề bài' });
    const names = [...toolbar.querySelectorAll('button')].map((b) => [
      b.getAttribute('aria-label'),
      b.title,
    ]);
    expect(names).toEqual(
      ['Đậm', 'Nghiêng', 'Gạch chân', 'Danh sách', 'Chèn công thức'].map((n) => [n, n]),
    );
    const insert = screen.getByRole('button', { name: 'Chèn công thức' });
    expect(insert).not.toHaveAttribute('aria-pressed');
    expect(screen.queryByRole('status', { name: 'Đang mở trình sửa' })).toBeNull();
    // Loading a document is not a change.
    expect(onChange).not.toHaveBeenCalled();
  },
);

test('an editor shown with a caret takes the focus, the caret at the start of its text', async () => {
  render(<RichEditor label="Mục tiêu" value={DOC} onChange={() => {}} caret={{ at: 'start' }} />);
  const box = await screen.findByRole('textbox', { name: 'Mục tiêu' }, { timeout: 20_000 });
  await waitFor(() => expect(box).toHaveFocus());
  const selection = document.getSelection()!;
  expect(box.contains(selection.anchorNode)).toBe(true);
  expect(selection.anchorOffset).toBe(0);
  expect(selection.anchorNode!.textContent).toBe('Trước');
});
