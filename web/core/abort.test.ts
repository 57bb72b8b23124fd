import { afterEach, describe, expect, it, vi } from 'vitest';
import { abortError, isAbortError, sleep } from './abort';
import { AppError } from './errors';

describe('abort error', () => {
  it('is named AbortError with the message "Đã hủy" and is no AppError', () => {
    const e = abortError();
    expect(e.name).toBe('AbortError');
    expect(e.message).toBe('Đã hủy');
    expect(e).not.toBeInstanceOf(AppError);
    expect(abortError()).not.toBe(e);
  });

  it.each([
    [abortError(), true],
    [new DOMException('x', 'AbortError'), true],
    [new Error('Đã hủy'), false],
    [new AppError('GENERATION_FAILED', 'x'), false],
    ['AbortError', false],
    [null, false],
  ])('isAbortError(%s) is %s', (failure, expected) => {
    expect(isAbortError(failure)).toBe(expected);
  });
});

describe('sleep', () => {
  afterEach(() => vi.useRealTimers());

  it('fails at once with an abort error when the signal is already cancelled', async () => {
    vi.useFakeTimers();
    const c = new AbortController();
    c.abort();
    const p = sleep(60_000, c.signal);
    await expect(p).rejects.toSatisfy(isAbortError);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('clears its timer and fails when cancelled while waiting', async () => {
    vi.useFakeTimers();
    const c = new AbortController();
    const p = sleep(60_000, c.signal);
    expect(vi.getTimerCount()).toBe(1);
    c.abort();
    await expect(p).rejects.toSatisfy(isAbortError);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('completes after the delay', async () => {
    vi.useFakeTimers();
    let done = false;
    const p = sleep(500, new AbortController().signal).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await p;
    expect(done).toBe(true);
  });
});
