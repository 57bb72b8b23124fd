import { afterEach, describe, expect, it, vi } from 'vitest';
import { prefetchBuildersWhenIdle, warmBuilder } from './load-builders';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('asking for the builders ahead', () => {
  it.each([
    ['an idle callback', true],
    ['a timer where the engine has none', false],
  ])('waits for %s, and a page that closes first asks for nothing', async (_, idle) => {
    vi.useFakeTimers();
    const callbacks: Array<() => void> = [];
    if (idle) {
      vi.stubGlobal('requestIdleCallback', (run: () => void) => callbacks.push(run));
      vi.stubGlobal('cancelIdleCallback', (id: number) => callbacks.splice(id - 1, 1));
    } else {
      vi.stubGlobal('requestIdleCallback', undefined);
    }
    const tick = () => (idle ? callbacks.shift()?.() : vi.advanceTimersByTime(1000));

    const load = vi.fn(() => Promise.resolve());
    const cancel = prefetchBuildersWhenIdle(load);
    expect(load).not.toHaveBeenCalled(); // nothing before the page is idle
    tick();
    expect(load).toHaveBeenCalledTimes(1);
    cancel();

    const never = vi.fn(() => Promise.resolve());
    prefetchBuildersWhenIdle(never)();
    tick();
    expect(never).not.toHaveBeenCalled();
  });

  it('leaves a failed load to the export that needs the module', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestIdleCallback', undefined);
    const load = vi.fn(() => Promise.reject(new Error('chunk')));
    prefetchBuildersWhenIdle(load);
    await vi.advanceTimersByTimeAsync(1000);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('warms the writer on a small document whose formulas all convert', async () => {
    await expect(warmBuilder()).resolves.toBe(0);
  });
});
