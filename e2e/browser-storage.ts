// The browser's own storage, as the flows that save drafts see it.
import type { Page } from 'playwright-core';
import { DEMO_USER_ID } from './sign-in';

/** The ids of the demo account's stored drafts under `key` ("lessonPlanDrafts", "examDrafts"). */
export const storedDraftIds = (p: Page, key: string): Promise<string[]> =>
  p.evaluate(
    (k) => (JSON.parse(localStorage.getItem(k) ?? '[]') as { id: string }[]).map((d) => d.id),
    `mentaro:acct:${DEMO_USER_ID}:${key}`,
  );

/**
 * Leaves the browser's storage too full for a draft to be written. The returned function
 * makes room again.
 */
export async function fillStorage(p: Page): Promise<() => Promise<void>> {
  const junk = await p.evaluate(() => {
    let size = 1 << 20;
    let n = 0;
    while (size >= 1) {
      try {
        localStorage.setItem(`junk-${n}`, 'x'.repeat(size));
        n += 1;
      } catch {
        size >>= 1;
      }
    }
    return n;
  });
  return () =>
    p.evaluate((n) => {
      for (let i = 0; i < n; i += 1) localStorage.removeItem(`junk-${i}`);
    }, junk);
}
