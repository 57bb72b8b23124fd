import { inject } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';

/** Address of the built page served for this run (ends with "/"). */
export function previewUrl(): string {
  return inject('previewUrl');
}

/** Debian's Chromium, headless, with nothing that reaches the network on its own. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

/**
 * Waits until every formula on the page is drawn: those the page did not draw as it showed
 * stand as hidden blanks until a later slice draws them, and a text read meanwhile lacks them.
 */
export async function formulasDrawn(page: Page): Promise<void> {
  await page.waitForFunction(() => !document.querySelector('.kx-math-pending'));
}
