import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { openSignedIn } from './sign-in';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

function open(hash: string): Promise<Page> {
  return openSignedIn(browser, previewUrl() + hash);
}

test('an unknown path lands on the start page and Back does not return to it', async () => {
  const page = await open('#/kho-hoc-lieu');
  await page.evaluate(() => {
    location.hash = '#/khong-co-trang-nay';
  });
  await page.waitForFunction(() => location.hash === '#/');
  await page.getByRole('heading', { name: 'Lịch sử tài liệu' }).waitFor();
  await page.goBack();
  await page.waitForFunction(() => location.hash !== '#/');
  expect(new URL(page.url()).hash).toBe('#/kho-hoc-lieu');
  await page.screenshot({ path: '/tmp/shell-home.png' });
  await page.close();
});

test('#/kho-hoc-lieu shows the placeholder page with its three texts', async () => {
  const page = await open('#/kho-hoc-lieu');
  const main = page.getByRole('main');
  await main.getByRole('heading').waitFor();
  await expect(
    main.getByRole('heading', { name: 'Kho học liệu & mẫu Word' }).isVisible(),
  ).resolves.toBe(true);
  await expect(main.getByText('Sắp có ở bản cập nhật tiếp theo.').isVisible()).resolves.toBe(true);
  await expect(
    main
      .getByText('Lưu học liệu và mẫu Word riêng của thầy cô để dùng lại khi xuất tài liệu.')
      .isVisible(),
  ).resolves.toBe(true);
  const link = page.getByRole('link', { name: 'Kho học liệu & mẫu Word' });
  expect(await link.getAttribute('aria-current')).toBe('page');
  expect(
    await page.getByRole('link', { name: 'Lịch sử đã tạo' }).getAttribute('aria-current'),
  ).toBeNull();
  await page.screenshot({ path: '/tmp/shell-kho-hoc-lieu.png' });
  await page.close();
});

test('the sidebar collapses to 68px, keeps announcing its entries, and stays collapsed after a reload', async () => {
  const page = await open('#/');
  const sidebar = page.getByRole('complementary', { name: 'Thanh bên' });
  expect((await sidebar.boundingBox())?.width).toBe(264);
  await page.getByRole('button', { name: 'Thu gọn thanh bên' }).click();
  expect(await sidebar.getAttribute('data-collapsed')).toBe('true');
  await page.waitForFunction(
    () => document.querySelector('aside')?.getBoundingClientRect().width === 68,
  );
  const toggle = page.getByRole('button', { name: 'Mở rộng thanh bên' });
  expect(await toggle.getAttribute('title')).toBe('Mở rộng thanh bên');
  // Labels and group titles are hidden from sight only.
  const nav = page.getByRole('navigation', { name: 'Điều hướng chính' });
  const lesson = nav.getByRole('link', { name: 'Soạn giáo án CV 5512' });
  expect(await lesson.getAttribute('title')).toBe('Soạn giáo án CV 5512');
  const snapshot = await nav.ariaSnapshot();
  expect(snapshot).toContain('Khu vực biên soạn');
  expect(snapshot).toContain('Thư viện bài giảng');
  await page.screenshot({ path: '/tmp/shell-collapsed.png' });

  await page.reload();
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  expect(await page.getByRole('complementary').getAttribute('data-collapsed')).toBe('true');
  expect((await page.getByRole('complementary').boundingBox())?.width).toBe(68);
  await page.getByRole('button', { name: 'Mở rộng thanh bên' }).click();
  await page.waitForFunction(
    () => document.querySelector('aside')?.getBoundingClientRect().width === 264,
  );
  await page.close();
});

test('the help dialog lists the shortcuts and the version, and closes by button and by Escape', async () => {
  const page = await open('#/');
  await page.getByRole('button', { name: 'Trợ giúp' }).click();
  const dialog = page.getByRole('dialog', { name: 'Trợ giúp' });
  await dialog.waitFor();
  const text = (await dialog.innerText()).replace(/\s+/g, ' ');
  for (const line of [
    'Ctrl+S Lưu nháp tài liệu đang soạn',
    'Ctrl+Q Thoát ứng dụng (hỏi trước nếu còn thay đổi chưa lưu)',
    'Esc Thoát chế độ phóng to vùng xem',
    'Tavira AI · Phiên bản 0.2.1',
  ]) {
    expect(text).toContain(line);
  }
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: '/tmp/shell-help.png' });
  // Clicking the overlay keeps it open.
  await page.mouse.click(20, 780);
  expect(await dialog.isVisible()).toBe(true);
  await dialog.getByRole('button', { name: 'Đóng' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Trợ giúp' }).click();
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await page.close();
});

test('announced but unbuilt controls are disabled and say "Sắp có"', async () => {
  const page = await open('#/');
  const controls = [
    page.getByRole('searchbox', { name: 'Tìm kiếm' }),
    page.getByRole('button', { name: 'Đồng bộ đám mây' }),
    page.getByRole('button', { name: 'Thông báo' }),
    page.getByRole('button', { name: /Thư viện bài giảng/ }),
    page.getByRole('button', { name: /Chuẩn đầu ra GDPT/ }),
  ];
  for (const control of controls) {
    expect(await control.isDisabled()).toBe(true);
    expect(await control.getAttribute('title')).toBe('Sắp có');
  }
  await page.close();
});

test('the screens are drawn with the design tokens and the interface font', async () => {
  const page = await open('#/');
  await page.getByRole('table', { name: 'Tài liệu đã tạo' }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  const look = await page.evaluate(() => {
    const css = (sel: string) => getComputedStyle(document.querySelector(sel)!);
    return {
      bg: css('body').backgroundColor,
      font: css('body').fontFamily,
      text: css('body').color,
      topbarHeight: document.querySelector('header')!.getBoundingClientRect().height,
      topbarBg: css('header').backgroundColor,
      brand: css('.kx-brand__name').color,
      badgeBg: css('.kx-brand__badge').backgroundColor,
      badgeFont: css('.kx-brand__badge').fontFamily,
      // The chosen kind of the start page's filter is drawn in the primary colour.
      primary: css('.kx-history-filter__option[aria-pressed="true"]').color,
      fontLoaded: document.fonts.check('16px "Be Vietnam Pro"', 'Lịch sử'),
    };
  });
  expect(look).toMatchObject({
    bg: 'rgb(246, 248, 249)',
    text: 'rgb(23, 35, 43)',
    topbarHeight: 64,
    topbarBg: 'rgb(255, 255, 255)',
    brand: 'rgb(11, 122, 100)',
    badgeBg: 'rgb(95, 224, 194)',
    primary: 'rgb(11, 122, 100)',
    fontLoaded: true,
  });
  expect(look.font).toMatch(/^"Be Vietnam Pro"/);
  expect(look.badgeFont).toMatch(/^"IBM Plex Mono"/);
  await page.close();
});

test('under reduced motion the sidebar changes width at once', async () => {
  const page = await open('#/');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.getByRole('button', { name: 'Thu gọn thanh bên' }).click();
  // Read in the same task as the flag change lands: a running transition would still be near 264.
  const width = await page.evaluate(
    () => document.querySelector('aside')!.getBoundingClientRect().width,
  );
  expect(width).toBe(68);
  expect(
    await page.evaluate(
      () => getComputedStyle(document.querySelector('aside')!).transitionProperty,
    ),
  ).toBe('none');
  await page.close();
});

test('printing hides the chrome and keeps the page', async () => {
  const page = await open('#/kho-hoc-lieu');
  await page.getByRole('heading', { name: 'Kho học liệu & mẫu Word' }).waitFor();
  await page.emulateMedia({ media: 'print' });
  expect(await page.getByRole('banner').isVisible()).toBe(false);
  expect(await page.getByRole('complementary', { name: 'Thanh bên' }).isVisible()).toBe(false);
  expect(await page.getByRole('heading', { name: 'Kho học liệu & mẫu Word' }).isVisible()).toBe(
    true,
  );
  await page.close();
});
