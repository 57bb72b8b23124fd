import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  EXAM_WARM_BUILDS,
  prefetchBuildersWhenIdle,
  WRITER_WARM_BUILDS,
  type WarmBuild,
} from './load-builders';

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

  it("runs each page's small builds a few rounds a session, one at a time", async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestIdleCallback', undefined);
    const load = () => Promise.resolve();
    let running = 0;
    let overlapped = false;
    const calls: string[] = [];
    const build =
      (name: string): WarmBuild =>
      async () => {
        calls.push(name);
        overlapped ||= running > 0;
        running += 1;
        await new Promise((r) => setTimeout(r, 50));
        running -= 1;
        return 0;
      };
    const lesson = [build('a'), build('b')];
    const exam = [build('c')];
    // The same page shown twice at once, then again later: the session's rounds are shared.
    prefetchBuildersWhenIdle(load, lesson);
    prefetchBuildersWhenIdle(load, lesson);
    // One build at a time, with a pause after each (the timers that stand in for idle moments).
    await vi.advanceTimersByTimeAsync(900);
    expect(calls).toEqual(['a']);
    await vi.advanceTimersByTimeAsync(20_000);
    prefetchBuildersWhenIdle(load, lesson);
    await vi.advanceTimersByTimeAsync(20_000);
    // Another page's builds still run after the first page's are done.
    prefetchBuildersWhenIdle(load, exam);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls.join('')).toBe('abababab' + 'cccc');
    expect(overlapped).toBe(false);
  });

  it.each([
    ['the writer on small documents', WRITER_WARM_BUILDS],
    ['the exam paper and answer key on a small exam', EXAM_WARM_BUILDS],
  ])('warms %s whose formulas all convert', async (_, builds) => {
    for (const build of builds) await expect(build()).resolves.toBe(0);
  });
});
