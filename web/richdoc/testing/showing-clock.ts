// A page clock that moves only when it is read, by a cost for each formula put on the page
// since the last reading: what showing a slice's formulas costs, without timing anything.
import { vi } from 'vitest';

export function showingCostsPerFormula(ms: number): void {
  let now = 0;
  let shown = document.querySelectorAll('.katex').length;
  vi.spyOn(performance, 'now').mockImplementation(() => {
    const onPage = document.querySelectorAll('.katex').length;
    now += Math.max(0, onPage - shown) * ms;
    shown = onPage;
    return now;
  });
}
