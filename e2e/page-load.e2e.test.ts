import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { openSignedIn } from './sign-in';
import { FONT_WAIT_CAP_MS } from '../web/core/ui/interface-fonts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test('the built page loads its Vietnamese fonts from its own origin only', async () => {
  const page = await browser.newPage();
  const foreign: string[] = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(previewUrl())) foreign.push(r.url());
  });
  await page.goto(previewUrl());
  await page.waitForSelector('#root > *');
  await page.evaluate(() => document.fonts.ready);
  const loaded = await page.evaluate(() =>
    [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
  );
  expect(loaded.some((f) => f.includes('Be Vietnam Pro'))).toBe(true);
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('vi');
  expect(foreign).toEqual([]);
  await page.close();
});

test('in a browser each file of the start is fetched once, and none of the shell modules', async () => {
  const page = await browser.newPage();
  const requested: string[] = [];
  page.on('request', (r) => requested.push(new URL(r.url()).pathname));
  await page.goto(previewUrl());
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(requested.filter((p) => p.endsWith('.js')).length).toBeGreaterThan(0);
  expect(requested.filter((p) => requested.indexOf(p) !== requested.lastIndexOf(p))).toEqual([]);
  // The modules that talk to the program's shell belong to its window alone.
  expect(requested.filter((p) => p.includes('shell-modules'))).toEqual([]);
  await page.close();
});

interface FirstRender {
  used: string[];
  loaded: string[];
  /** Milliseconds from the page's first request for a face to the render. */
  waited: number;
}

/**
 * The faces that the first render's text uses, and those loaded, read in the moment the render
 * enters the document (before any layout of it could load a face of its own).
 */
async function facesAtFirstRender(page: Page): Promise<FirstRender> {
  await page.addInitScript(() => {
    let asked: number | undefined;
    const load = FontFaceSet.prototype.load;
    FontFaceSet.prototype.load = function (this: FontFaceSet, ...args) {
      asked ??= performance.now();
      return load.apply(this, args);
    };
    new MutationObserver((_, observer) => {
      const root = document.getElementById('root');
      if (!root?.firstElementChild) return;
      observer.disconnect();
      const face = (el: Element) => {
        const style = getComputedStyle(el);
        return `${style.fontWeight} ${style.fontFamily.split(',')[0].replace(/['"]/g, '').trim()}`;
      };
      const used = new Set<string>();
      const texts = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = texts.nextNode(); n; n = texts.nextNode()) {
        if (n.textContent?.trim() && n.parentElement) used.add(face(n.parentElement));
      }
      for (const field of root.querySelectorAll('input, textarea, select')) used.add(face(field));
      const loaded = [...document.fonts]
        .filter((f) => f.status === 'loaded')
        .map((f) => `${f.weight} ${f.family.replace(/['"]/g, '')}`);
      const waited = performance.now() - (asked ?? Infinity);
      (window as unknown as { firstRender: unknown }).firstRender = {
        used: [...used],
        loaded,
        waited,
      };
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(previewUrl());
  return (
    await page.waitForFunction(() => (window as unknown as { firstRender?: unknown }).firstRender)
  ).jsonValue() as Promise<FirstRender>;
}

test('the first render comes with the faces of its text loaded, the style sheet named before the script', async () => {
  const html = await (await fetch(previewUrl())).text();
  const sheet = html.indexOf('<link rel="stylesheet"');
  expect(sheet).toBeGreaterThan(-1);
  expect(sheet).toBeLessThan(html.indexOf('<script type="module"'));

  // The sign-in screen of a fresh start; the shell with the history page, signed in and
  // started again.
  const fresh = await browser.newPage();
  const signIn = await facesAtFirstRender(fresh);
  await fresh.close();
  const page = await openSignedIn(browser, previewUrl());
  const shell = await facesAtFirstRender(page);
  expect(await page.locator('.kx-sidebar').count()).toBe(1);
  await page.close();

  for (const first of [signIn, shell]) {
    expect(first.used.length).toBeGreaterThan(1);
    // Both subsets of each face the text uses; a machine too busy to take them in within the
    // cap shows the page without them, but only once the cap has passed.
    const subsets = first.used.map((face) => first.loaded.filter((f) => f === face).length);
    if (subsets.every((n) => n === 2)) continue;
    expect(first.waited, `${first.used} with ${first.loaded}`).toBeGreaterThanOrEqual(
      FONT_WAIT_CAP_MS - 1,
    );
  }
  expect(shell.used).toContain('600 IBM Plex Mono');
});

test('the scripts a start evaluates are plain ASCII, so the engine keeps their text at a byte a character', async () => {
  const html = await (await fetch(previewUrl())).text();
  const entry = /<script type="module"[^>]* src="([^"]+)"/.exec(html)![1];
  const entryText = await (await fetch(new URL(entry, previewUrl()))).text();
  const shell = /shell-modules-[\w-]+\.js/.exec(entryText)![0];
  const shellText = await (await fetch(new URL(`assets/${shell}`, previewUrl()))).text();
  for (const [name, text] of [
    [entry, entryText],
    [shell, shellText],
  ]) {
    const wide = [...text.matchAll(/[^\t\n\r\x20-\x7e]/g)].map((m) =>
      text.slice(Math.max(0, m.index - 40), m.index + 10),
    );
    expect(wide, name).toEqual([]);
  }
});
