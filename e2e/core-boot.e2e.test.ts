import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { launchChromium, previewUrl } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

/** The page's log lines that are JSON objects (the browser adds lines of its own). */
function jsonLines(lines: { type: string; text: string }[]): Record<string, unknown>[] {
  return lines.flatMap((l) => {
    if (l.type !== 'log' || !l.text.startsWith('{')) return [];
    return [JSON.parse(l.text) as Record<string, unknown>];
  });
}

function consoleLines(page: Page) {
  const lines: { type: string; text: string }[] = [];
  page.on('console', (m) => lines.push({ type: m.type(), text: m.text() }));
  return lines;
}

test('the page boots in the browser runtime and logs app-boot as JSON', async () => {
  const page = await browser.newPage();
  const lines = consoleLines(page);
  await page.goto(previewUrl());
  await page.waitForSelector('#root h1');
  const logged = jsonLines(lines);
  expect(logged[0]).toMatchObject({ level: 'info', msg: 'app-boot', runtime: 'browser' });
  expect(logged[0].ts).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+07:00$/);
  expect(Object.keys(logged[0]).slice(0, 4)).toEqual(['ts', 'level', 'msg', 'requestId']);
  expect(logged.find((l) => l.msg === 'generator-selected')?.requestId).toBe(logged[0].requestId);
  // The browser's own missing-favicon complaint is not the page's.
  const errors = lines.filter((l) => l.type === 'error' && !l.text.startsWith('Failed to load'));
  expect(errors).toEqual([]);
  await page.screenshot({ path: '/tmp/core-boot.png' });
  await page.close();
});

// The storage modules, bundled for the page as they are in the application.
async function storageScript(): Promise<string> {
  const result = await build({
    stdin: {
      contents: `
        export { createLocalStorageAdapter } from './web/core/storage/local-storage-adapter';
        export { scopedStorage } from './web/core/storage/scoped-storage';`,
      resolveDir: fileURLToPath(new URL('..', import.meta.url)),
      loader: 'ts',
    },
    bundle: true,
    format: 'iife',
    globalName: 'mentaroStorage',
    write: false,
  });
  return result.outputFiles[0].text;
}

type StorageModule = typeof import('../web/core/storage/scoped-storage') &
  typeof import('../web/core/storage/local-storage-adapter');

test('a value stored through the account view survives a reload, under a new run id', async () => {
  const script = await storageScript();
  const page = await browser.newPage();
  const lines = consoleLines(page);
  await page.goto(previewUrl());
  await page.waitForSelector('#root h1');
  await page.addScriptTag({ content: script });
  await page.evaluate(async () => {
    const m = (window as unknown as { mentaroStorage: StorageModule }).mentaroStorage;
    await m
      .scopedStorage(m.createLocalStorageAdapter(), 'u-lan')
      .set('examDrafts', [{ id: 'd1', title: 'Đề giữa kỳ I' }]);
  });
  await page.reload();
  await page.waitForSelector('#root h1');
  await page.addScriptTag({ content: script });
  const read = await page.evaluate(async () => {
    const m = (window as unknown as { mentaroStorage: StorageModule }).mentaroStorage;
    return {
      value: await m.scopedStorage(m.createLocalStorageAdapter(), 'u-lan').get('examDrafts'),
      item: localStorage.getItem('mentaro:acct:u-lan:examDrafts'),
    };
  });
  expect(read.value).toEqual([{ id: 'd1', title: 'Đề giữa kỳ I' }]);
  expect(read.item).toBe('[{"id":"d1","title":"Đề giữa kỳ I"}]');
  const boots = jsonLines(lines).filter((l) => l.msg === 'app-boot');
  expect(boots).toHaveLength(2);
  expect(boots[0].requestId).not.toBe(boots[1].requestId);
  await page.close();
});

test('a failed boot shows only the one sentence and writes the one error line', async () => {
  const page = await browser.newPage();
  const lines = consoleLines(page);
  // Step 1 draws the run's request id; without a random source boot cannot begin.
  await page.addInitScript(() => {
    crypto.randomUUID = () => {
      throw new Error('no random source');
    };
  });
  await page.goto(previewUrl());
  await page.waitForSelector('#root p');
  expect(await page.locator('#root').innerText()).toBe(
    'Không khởi động được ứng dụng. Hãy đóng và mở lại.',
  );
  expect(await page.locator('#root > *').count()).toBe(1);
  const errors = lines.filter((l) => l.type === 'error');
  expect(errors).toHaveLength(1);
  expect(errors[0].text).toBe(
    '{"level":"error","msg":"app-boot-failed","cause":"Error: no random source"}',
  );
  await page.screenshot({ path: '/tmp/core-boot-failed.png' });
  await page.close();
});
