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
  const { container } = render(<RichDocView doc={docOf(distinct(200))} />);
  const perSlice: number[] = [];
  for (let i = 0; i < 500 && pending(container).length > 0; i++) {
    const before = pending(container).length;
    act(() => void vi.advanceTimersToNextTimer());
    perSlice.push(before - pending(container).length);
  }
  expect(pending(container)).toHaveLength(0);
  // The first slice finds what showing costs; from then on no slice shows more than its
  // 24 ms hold with their layout, nor fewer than 4, and they settle at what they hold.
  const later = perSlice.slice(1, -1);
  expect(later.length).toBeGreaterThan(10);
  expect(Math.max(...later)).toBe(8);
  expect(Math.min(...later)).toBeGreaterThanOrEqual(4);
  expect(later.slice(-10)).toEqual(Array(10).fill(8));
});
