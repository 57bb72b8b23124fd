import { afterEach, expect, test, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache } from './formula-drawing';
import { distinct, docOf, pending } from './testing/formula-docs';
import { layoutCostsPerFormula } from './testing/layout-clock';
import { warmFormulaDrawing } from './testing/warm-drawing';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test('a slice counts the layout of what it shows in its budget', async () => {
  clearFormulaCache();
  await warmFormulaDrawing();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  // Drawing costs nothing here; laying out each formula shown costs 3 ms.
  layoutCostsPerFormula(3);
  const { container } = render(<RichDocView doc={docOf(distinct(400))} />);
  const perSlice: number[] = [];
  for (let i = 0; i < 500 && pending(container).length > 0; i++) {
    const before = pending(container).length;
    act(() => void vi.advanceTimersToNextTimer());
    perSlice.push(before - pending(container).length);
  }
  expect(pending(container)).toHaveLength(0);
  // The slices find what showing costs and settle at what their 40 ms hold with the layout.
  const full = perSlice.slice(0, -1);
  expect(full.length).toBeGreaterThan(20);
  expect(full.slice(-10)).toEqual(Array(10).fill(13));
});
