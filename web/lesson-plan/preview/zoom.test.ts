import { describe, expect, it } from 'vitest';
import { currentZoomPercent, fitFactor, nextZoom } from './zoom';

describe('nextZoom', () => {
  it.each([
    [null, 0.87, 1, 90],
    [null, 0.87, -1, 80],
    [null, 1, 1, 110],
    [null, 1, -1, 90],
    [null, 0.43, 1, 50],
    [null, 0.8, 1, 90],
    [null, 0.8, -1, 70],
    [140, 0.5, 1, 150],
    [150, 0.5, 1, 150],
    [60, 0.5, -1, 50],
    [50, 0.5, -1, 50],
  ] as const)('zoom %s, fit %s, direction %s gives %s', (zoom, fit, direction, result) => {
    expect(nextZoom(zoom, fit, direction)).toBe(result);
  });
});

describe('fit', () => {
  it('never enlarges the page and waits for a measured width', () => {
    expect(fitFactor(600, 793.7)).toBeCloseTo(0.756, 3);
    expect(fitFactor(1200, 793.7)).toBe(1);
    expect(fitFactor(600, 0)).toBeNull();
    expect(fitFactor(0, 793.7)).toBeNull();
  });

  it('the shown percentage is the zoom, or the fit rounded', () => {
    expect(currentZoomPercent(null, 0.874)).toBe(87);
    expect(currentZoomPercent(120, 0.874)).toBe(120);
  });
});
