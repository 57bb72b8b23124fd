import { expect, test, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import RichEditor from './rich-editor';
import type { RichDoc } from './model';

// Without the normaliser the editor sees the raw document, as it would if the normaliser
// ever missed a case: the field must then stay as it was rather than open blank.
vi.mock('./editor-content', () => ({ toEditorContent: (v: unknown) => v }));

test('content the editor refuses is shown unchanged and never reported as a change', () => {
  const onChange = vi.fn();
  const doc = {
    type: 'doc',
    content: [
      {
        type: 'paragraph',
        content: [
          { type: 'text', text: 'Giữ' },
          { type: 'text', text: '' },
        ],
      },
    ],
  } as RichDoc;
  render(<RichEditor label="Đề bài" value={doc} onChange={onChange} />);
  expect(screen.queryByRole('textbox')).toBeNull();
  expect(screen.getByText(/nội dung được giữ nguyên/)).toBeInTheDocument();
  expect(document.querySelector('.kx-doc')).toHaveTextContent('Giữ');
  expect(onChange).not.toHaveBeenCalled();
});
