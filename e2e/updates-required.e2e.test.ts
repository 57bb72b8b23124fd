// The service's minimum version in a browser: the page is built in "http" mode against the
// fake service, whose health answer names 0.2.2 (this build is 0.2.1).
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { createFakeService, type FakeService } from '../tools/fake-service/server.mjs';
import { launchChromium } from './browser';
import { buildPage, servePage, type PageServer } from './page-server';
import { freePort } from './ports';
import { startSignedIn } from './sign-in';

const TITLE = 'Cần cập nhật để tiếp tục';

let browser: Browser;
let fake: FakeService;
let server: PageServer;
let pageUrl: string;

beforeAll(async () => {
  const port = await freePort();
  fake = await createFakeService({
    origins: [`http://127.0.0.1:${port}`],
    latestVersion: '0.3.0',
    users: [{ email: 'lan@example.vn', password: 'matkhau123', fullName: 'Nguyễn Thị Lan' }],
  });
  server = await servePage(port, (outDir) =>
    buildPage(outDir, [], { VITE_GENERATOR: 'http', VITE_API_BASE_URL: fake.url }),
  );
  pageUrl = server.url;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  server?.close();
  await fake?.close();
});

function logLines(page: Page): Record<string, unknown>[] {
  const lines: Record<string, unknown>[] = [];
  page.on('console', (m) => {
    if (m.type() === 'log' && m.text().startsWith('{')) lines.push(JSON.parse(m.text()));
  });
  return lines;
}

test('minAppVersion 0.2.2 raises the blocking screen over an open modal; nothing behind it takes clicks or keys; quitting stays possible', async () => {
  // The answer takes its time, so the teacher has a dialog open when it comes.
  fake.script('/v1/health', {
    status: 200,
    body: { status: 'ok', minAppVersion: '0.2.2' },
    delayMs: 4000,
  });
  // Opened by a script, as a browser lets a page close only such windows.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await startSignedIn(context, fake.signIn('lan@example.vn'));
  const opener = await context.newPage();
  const [page] = await Promise.all([
    context.waitForEvent('page'),
    opener.evaluate((url) => void window.open(url), pageUrl),
  ]);
  const lines = logLines(page);
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  const sidebarLink = await page
    .getByRole('link', { name: 'Kho học liệu & mẫu Word' })
    .boundingBox();
  await page.getByRole('button', { name: 'Trợ giúp' }).click();
  const help = page.getByRole('dialog', { name: 'Trợ giúp' });
  await help.waitFor();
  const close = await help.getByRole('button', { name: 'Đóng' }).boundingBox();

  const blocking = page.getByRole('dialog', { name: TITLE });
  await blocking.waitFor({ timeout: 10_000 });
  expect(lines.find((l) => l.msg === 'update-required')).toMatchObject({
    level: 'warn',
    minVersion: '0.2.2',
    currentVersion: '0.2.1',
  });
  expect(await blocking.getAttribute('aria-modal')).toBe('true');
  expect(await blocking.getByRole('heading').textContent()).toBe(TITLE);
  const description = await page.evaluate((title) => {
    const d = [...document.querySelectorAll('[role="dialog"]')].find((e) =>
      e.textContent?.startsWith(title),
    )!;
    return document.getElementById(d.getAttribute('aria-describedby')!)?.textContent;
  }, TITLE);
  // No self-update in a browser: the download sentence.
  expect(description).toBe(
    'Máy chủ yêu cầu bản 0.2.2 trở lên; thầy cô đang dùng bản 0.2.1. Bấm Tải bản mới để tải bộ cài.',
  );
  const buttons = await blocking.getByRole('button').allTextContents();
  expect(buttons).toEqual(['Tải bản mới', 'Thoát']);
  await page.screenshot({ path: '/tmp/update-blocking.png' });

  // Clicks where the modal's button and the sidebar were land on the blocking screen.
  const url = page.url();
  for (const box of [close!, sidebarLink!]) {
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    expect(
      await page.evaluate(
        ([px, py]) => !!document.elementFromPoint(px, py)?.closest('.kx-blocking'),
        [x, y],
      ),
    ).toBe(true);
    await page.mouse.click(x, y);
  }
  expect(page.url()).toBe(url);
  // Still open behind the screen (hidden from assistive technology meanwhile).
  const helpBehind = page.locator('[role="dialog"]', { hasText: 'Phiên bản 0.2.1' });
  expect(await helpBehind.count()).toBe(1);

  // Keys stay on the screen: Tab cycles inside it, Escape closes neither it nor the modal.
  for (let i = 0; i < 5; i += 1) {
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => !!document.activeElement?.closest('.kx-blocking'))).toBe(true);
  }
  await page.keyboard.press('Escape');
  expect(await blocking.count()).toBe(1);
  expect(await helpBehind.count()).toBe(1);
  // The application cannot even be focused from a script.
  expect(
    await page.evaluate(() => {
      const link = document.querySelector<HTMLElement>('.kx-update-gate__app a')!;
      link.focus();
      return document.activeElement === link;
    }),
  ).toBe(false);

  // The download button does nothing in a browser: no request, no message, same screen.
  await blocking.getByRole('button', { name: 'Tải bản mới' }).click();
  await page.waitForTimeout(300);
  expect(await blocking.getByRole('alert').count()).toBe(0);
  expect(fake.requests.filter((r) => r.path.startsWith('/updates/'))).toEqual([]);

  // Quitting goes through the quit guard.
  const closed = new Promise<void>((resolve) => page.once('close', () => resolve()));
  await blocking.getByRole('button', { name: 'Thoát' }).click();
  await Promise.race([closed, page.waitForTimeout(5000)]);
  const quit = lines.filter((l) => String(l.msg).startsWith('shutdown-'));
  expect(quit.map((l) => [l.msg, l.reason ?? l.step])).toEqual([
    ['shutdown-requested', 'update-required-quit'],
    ['shutdown-step-ok', 'flush-storage'],
    ['shutdown-complete', 'update-required-quit'],
  ]);
  expect(page.isClosed()).toBe(true);
  await context.close();
});

test('in a browser no update feed is read and no banner shows, while the health check runs', async () => {
  fake.clearRequests();
  const page = await browser.newPage();
  await startSignedIn(page, fake.signIn('lan@example.vn'));
  const lines = logLines(page);
  await page.goto(pageUrl);
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  await expect.poll(() => fake.requestsTo('/v1/health').length).toBe(1);
  await page.waitForTimeout(300);
  expect(await page.getByRole('region', { name: 'Cập nhật ứng dụng' }).count()).toBe(0);
  expect(await page.getByRole('dialog', { name: TITLE }).count()).toBe(0);
  expect(fake.requests.filter((r) => r.path.startsWith('/updates/'))).toEqual([]);
  expect(lines.filter((l) => String(l.msg).startsWith('update-'))).toEqual([]);
  await page.close();
});
