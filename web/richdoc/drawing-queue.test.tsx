import { afterEach, expect, test, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache } from './formula-drawing';
import { distinct, docOf, pending } from './testing/formula-docs';
import { showingCostsPerFormula } from './testing/showing-clock';
import { warmFormulaDrawing } from './testing/warm-drawing';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test('a slice counts what showing its formulas costs in its budget, and no more', async () => {
  clearFormulaCache();
  await warmFormulaDrawing();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  // Drawing costs nothing here; showing each formula costs 3 ms.
  showingCostsPerFormula(3);
  const { container } = render(<RichDocView doc={docOf(distinct(400))} />);
  const perSlice: number[] = [];
  for (let i = 0; i < 500 && pending(container).length > 0; i++) {
    const before = pending(container).length;
    act(() => void vi.advanceTimersToNextTimer());
    perSlice.push(before - pending(container).length);
  }
  expect(pending(container)).toHaveLength(0);
  // The slices find what showing costs and settle at what their 24 ms hold with it; the
  // layout is left to the frame (forced within each slice, it laid the whole sheet out).
  const full = perSlice.slice(0, -1);
  expect(full.length).toBeGreaterThan(20);
  expect(full.slice(-10)).toEqual(Array(10).fill(8));
});
