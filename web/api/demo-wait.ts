import { abortError } from '../core/abort';

export type Sleep = (ms: number, signal?: AbortSignal) => Promise<void>;

/** Waits a demo's delay; the abort error as soon as the caller cancels, before or during it. */
export async function demoWait(ms: number, sleep: Sleep, signal?: AbortSignal): Promise<void> {
  if (signal?.aborted) throw abortError();
  await sleep(ms, signal);
  if (signal?.aborted) throw abortError();
}
