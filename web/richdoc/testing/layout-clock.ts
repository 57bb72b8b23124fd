// A page clock that moves only when the page is laid out, by a cost for each formula laid out
// since the last layout: what a slice's formulas cost the page, without timing anything.
import { vi } from 'vitest';

export function layoutCostsPerFormula(ms: number): void {
  let now = 0;
  let laidOut = document.querySelectorAll('.katex').length;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(() => {
    const shown = document.querySelectorAll('.katex').length;
    now += Math.max(0, shown - laidOut) * ms;
    laidOut = shown;
    return 0;
  });
}
