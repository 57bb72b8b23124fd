import { useState } from 'react';
import { expect, test } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { parseMarkdownLite } from './markup';
import { prefetchRichEditor, RichEditor } from './lazy-rich-editor';

function Field() {
  const [editing, setEditing] = useState(false);
  if (!editing) return <button onClick={() => setEditing(true)}>Sửa trực tiếp</button>;
  return <RichEditor label="Nội dung" value={parseMarkdownLite('Cho $x^2$')} onChange={() => {}} />;
}

test('with its code fetched ahead, the first editor opens in the click’s own update', async () => {
  await prefetchRichEditor();
  render(<Field />);
  fireEvent.click(screen.getByRole('button', { name: 'Sửa trực tiếp' }));
  expect(screen.queryByRole('status', { name: 'Đang mở trình sửa' })).toBeNull();
  expect(screen.getByRole('textbox', { name: 'Nội dung' })).toHaveTextContent('Cho');
});
