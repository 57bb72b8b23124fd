// The page draws its first formula in a slice of its own; after that, a view that mounts draws
// a few at once. Tests that read a view as it mounts draw one formula first.
import { render, waitFor } from '@testing-library/react';
import { MathSpan } from '../math-span';

export async function warmFormulaDrawing(): Promise<void> {
  const { container, unmount } = render(<MathSpan latex="x" />);
  await waitFor(() => {
    if (!container.querySelector('.kx-math')) throw new Error('not drawn yet');
  });
  unmount();
}
