import { inject } from 'vitest';
import { chromium, type Browser } from 'playwright-core';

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
