// Accounts as a teacher meets them in the browser: the sign-in screens, registration and
// the first profile, the account dialog, signing out and the forgotten password. The
// "http" page talks to a fake service of this file; its /v1/ requests are routed there.
import { afterAll, afterEach, beforeAll, expect, inject, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { createFakeService, type FakeService } from '../tools/fake-service/server.mjs';
import { launchChromium, previewUrl } from './browser';
import { openSignedIn, setUpProfile, signIn } from './sign-in';

let browser: Browser;
let fake: FakeService;
let page: Page | undefined;

beforeAll(async () => {
  browser = await launchChromium();
  fake = await createFakeService({
    users: [{ email: 'cu@example.vn', password: 'matkhau-cu', fullName: 'Lê Văn Cũ' }],
  });
});
afterAll(async () => {
  await browser?.close();
  await fake?.close();
});
afterEach(async () => {
  await page?.close();
  page = undefined;
});

/** The "http" page, its service calls answered by the fake. */
async function openHttpPage(hash = ''): Promise<Page> {
  const url = inject('httpPageUrl');
  const p = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const origin = new URL(url).origin;
  await p.route(`${origin}/v1/**`, async (route) => {
    const { pathname, search } = new URL(route.request().url());
    const response = await route.fetch({ url: fake.url + pathname + search });
    await route.fulfill({ response });
  });
  await p.goto(url + hash);
  return p;
}

const shot = async (p: Page, name: string) => {
  await p.evaluate(() => document.fonts.ready);
  await p.screenshot({ path: `/tmp/accounts-${name}.png` });
};

test('register, set up the profile, and reach the lesson-plan page', async () => {
  page = await openHttpPage();
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await page.getByRole('link', { name: 'Tạo tài khoản' }).click();
  await page.getByRole('heading', { name: 'Tạo tài khoản' }).waitFor();
  await page.locator('#reg-name').fill('Phạm Thu Hà');
  await page.locator('#reg-email').fill('ha@example');
  await page.locator('#reg-password').fill('1234567');
  await page.getByRole('button', { name: 'Đăng ký' }).click();
  expect(await page.locator('#reg-email-error').innerText()).toBe('Email chưa đúng định dạng.');
  expect(await page.locator('#reg-password-error').innerText()).toBe(
    'Mật khẩu cần ít nhất 8 ký tự.',
  );
  await shot(page, 'register-invalid');
  await page.locator('#reg-email').fill('ha@example.vn');
  await page.locator('#reg-password').fill('mat khau moi');
  await page.getByRole('button', { name: 'Đăng ký' }).click();

  // The first sign-in of the account: the setup dialog, with the account's name offered.
  const setup = page.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' });
  await setup.waitFor();
  expect(await page.locator('#profile-fullName').inputValue()).toBe('Phạm Thu Hà');
  await page.keyboard.press('Escape');
  expect(await setup.isVisible()).toBe(true);
  await shot(page, 'profile-setup');
  await setUpProfile(page, {
    schoolName: 'THPT Nguyễn Huệ',
    department: 'Tổ Lí – Hoá',
    grade: 11,
    subject: 'VatLi',
    bookSeries: 'CTST',
  });
  await page.getByRole('link', { name: 'Soạn giáo án CV 5512' }).click();
  await page.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();
  expect(
    await page.getByRole('button', { name: 'Hồ sơ giáo viên: Phạm Thu Hà' }).innerText(),
  ).toContain('Bộ sách: Chân trời sáng tạo');
  expect(fake.requestsTo('/v1/auth/register').at(-1)?.json).toEqual({
    email: 'ha@example.vn',
    password: 'mat khau moi',
    fullName: 'Phạm Thu Hà',
  });
  await shot(page, 'lesson-plan-page');

  // Still signed in, with the same profile, after a reload.
  await page.reload();
  await page.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();
  expect(await page.getByRole('dialog').count()).toBe(0);
});

test('the account dialog shows the quota; signing out leads to the sign-in screen with empty forms', async () => {
  fake.addUser({ email: 'quota@example.vn', password: 'matkhau123', fullName: 'Đỗ Minh Quân' });
  page = await openHttpPage();
  await signIn(page, 'quota@example.vn', 'matkhau123');
  await setUpProfile(page);
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  const dialog = page.getByRole('dialog', { name: 'Tài khoản' });
  await dialog.getByText('Giáo án hôm nay: 0/50').waitFor();
  const text = await dialog.innerText();
  for (const line of [
    'Đỗ Minh Quân',
    'quota@example.vn',
    'Gói: free',
    'Đề kiểm tra hôm nay: 0/50',
  ]) {
    expect(text).toContain(line);
  }
  await shot(page, 'account-dialog');
  await dialog.getByRole('button', { name: 'Đăng xuất' }).click();
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  expect(await page.locator('#login-email').inputValue()).toBe('');
  expect(await page.locator('#login-password').inputValue()).toBe('');
  expect(fake.requestsTo('/v1/auth/logout')).toHaveLength(1);
  // The stored sign-in is gone: a reload stays on the sign-in screen.
  await page.reload();
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
});

test('a forgotten password is reset with the mailed code', async () => {
  page = await openHttpPage();
  await page.getByRole('link', { name: 'Quên mật khẩu?' }).click();
  await page.getByRole('heading', { name: 'Quên mật khẩu' }).waitFor();
  await page.locator('#forgot-email').fill('cu@example.vn');
  await page.getByRole('button', { name: 'Gửi mã' }).click();
  await page.getByText('Nếu cu@example.vn có tài khoản').waitFor();
  const code = fake.resetCodeFor('cu@example.vn');
  expect(code).toMatch(/^\d{6}$/);
  await page.locator('#forgot-code').fill('000000');
  await page.locator('#forgot-new-password').fill('mat-khau-moi');
  await page.getByRole('button', { name: 'Đặt lại mật khẩu' }).click();
  await page
    .getByText('Mã không đúng hoặc đã hết hạn. Kiểm tra lại mail hoặc gửi mã mới.')
    .waitFor();
  await shot(page, 'reset-code');
  await page.locator('#forgot-code').fill(` ${code} `);
  await page.getByRole('button', { name: 'Đặt lại mật khẩu' }).click();
  await setUpProfile(page, {
    fullName: 'Lê Văn Cũ',
    ...{
      schoolName: 'THPT A',
      department: 'Tổ Văn',
      grade: 10,
      subject: 'NguVan',
      bookSeries: 'CD',
    },
  });
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  // The new password is the one that works now.
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  await page
    .getByRole('dialog', { name: 'Tài khoản' })
    .getByRole('button', { name: 'Đăng xuất' })
    .click();
  await signIn(page, 'cu@example.vn', 'matkhau-cu');
  await page.getByText('Email hoặc mật khẩu không đúng.').waitFor();
  await page.locator('#login-password').fill('mat-khau-moi');
  await page.getByRole('button', { name: 'Đăng nhập', exact: true }).click();
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
});

test('deleting the account asks for the password and ends at the sign-in screen', async () => {
  fake.addUser({ email: 'xoa@example.vn', password: 'matkhau123', fullName: 'Vũ Thị Xoa' });
  page = await openHttpPage();
  await signIn(page, 'xoa@example.vn', 'matkhau123');
  await setUpProfile(page);
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  await page.getByRole('button', { name: 'Xoá tài khoản' }).click();
  const del = page.getByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' });
  await del.waitFor();
  const submit = del.getByRole('button', { name: 'Xoá vĩnh viễn' });
  expect(await submit.isDisabled()).toBe(true);
  await del.getByLabel('Mật khẩu để xác nhận').fill('sai');
  await submit.click();
  await del.getByText('Email hoặc mật khẩu không đúng.').waitFor();
  await shot(page, 'delete-refused');
  await del.getByLabel('Mật khẩu để xác nhận').fill('matkhau123');
  await submit.click();
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await signIn(page, 'xoa@example.vn', 'matkhau123');
  await page.getByText('Email hoặc mật khẩu không đúng.').waitFor();
});

test('replies of the wrong shape and a deletion that is still running, as the teacher sees them', async () => {
  const invalid = 'Máy chủ trả về dữ liệu không hợp lệ. Thử lại sau ít phút.';
  fake.addUser({ email: 'hong@example.vn', password: 'matkhau123', fullName: 'Trần Thị Hồng' });
  page = await openHttpPage();
  const origin = new URL(inject('httpPageUrl')).origin;
  const json = (body: unknown) => ({
    status: 200,
    contentType: 'application/json',
    body: JSON.stringify(body),
  });
  await page.route(`${origin}/v1/auth/login`, (route) => route.fulfill(json({ accessToken: 'a' })));
  await signIn(page, 'hong@example.vn', 'matkhau123');
  await page.getByRole('alert').getByText(invalid).waitFor();
  await shot(page, 'sign-in-invalid-reply');
  await page.unroute(`${origin}/v1/auth/login`);

  await page.getByRole('button', { name: 'Đăng nhập', exact: true }).click();
  await setUpProfile(page);
  await page.route(`${origin}/v1/me`, (route) =>
    route.request().method() === 'GET' ? route.fulfill(json({ quota: {} })) : route.fallback(),
  );
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  const dialog = page.getByRole('dialog', { name: 'Tài khoản' });
  await dialog.getByText(`Không tải được hạn mức: ${invalid}`).waitFor();
  await shot(page, 'account-invalid-reply');
  await page.unroute(`${origin}/v1/me`);

  // The deletion request hangs: neither Escape nor "Hủy" closes the dialog, then its failure shows.
  let release = () => {};
  await page.route(`${origin}/v1/me`, async (route) => {
    await new Promise<void>((r) => (release = r));
    await route.abort();
  });
  await dialog.getByRole('button', { name: 'Xoá tài khoản' }).click();
  const del = page.getByRole('dialog', { name: 'Xoá tài khoản vĩnh viễn?' });
  await del.getByLabel('Mật khẩu để xác nhận').fill('matkhau123');
  await del.getByRole('button', { name: 'Xoá vĩnh viễn' }).click();
  expect(await del.getByRole('button', { name: 'Hủy' }).isDisabled()).toBe(true);
  await page.keyboard.press('Escape');
  await shot(page, 'delete-running');
  expect(await del.isVisible()).toBe(true);
  release();
  await del.getByText('Không kết nối được máy chủ. Kiểm tra mạng rồi bấm Thử lại.').waitFor();
  expect(await del.getByRole('button', { name: 'Hủy' }).isDisabled()).toBe(false);
});

test('the demo: the sign-in screens, the profile dialog for editing, and the account dialog', async () => {
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(previewUrl());
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  // The demo offers no password reset and no Google.
  expect(await page.getByRole('link', { name: 'Quên mật khẩu?' }).count()).toBe(0);
  expect(await page.getByRole('button', { name: 'Đăng nhập với Google' }).count()).toBe(0);
  await page.getByRole('button', { name: 'Đăng nhập', exact: true }).click();
  await page.locator('#login-email-error').waitFor();
  await shot(page, 'sign-in-invalid');
  await page.close();

  page = await openSignedIn(browser, previewUrl());
  await page.getByRole('button', { name: /^Hồ sơ giáo viên: / }).click();
  const edit = page.getByRole('dialog', { name: 'Sửa hồ sơ giáo viên' });
  await edit.waitFor();
  await shot(page, 'profile-edit');
  await page.keyboard.press('Escape');
  await edit.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  await page.getByRole('dialog', { name: 'Tài khoản' }).getByText('Gói: demo').waitFor();
  await shot(page, 'account-dialog-demo');

  // After a restart the renewal keeps the account that signed in, on screen and stored.
  await page.reload();
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  const again = page.getByRole('dialog', { name: 'Tài khoản' });
  await again.getByText('Gói: demo').waitFor();
  const text = await again.innerText();
  expect(text).toContain('lan@example.vn');
  expect(text).not.toContain('giaovien@demo.local');
  const stored = await page.evaluate(
    () => JSON.parse(localStorage.getItem('mentaro:account.session') ?? 'null') as unknown,
  );
  expect(stored).toMatchObject({ user: { id: 'demo', email: 'lan@example.vn', fullName: 'lan' } });
});

test('a session the service refuses: the re-login dialog over the page, then the same page again', async () => {
  fake.addUser({ email: 'het@example.vn', password: 'matkhau123', fullName: 'Hà Thị Hết' });
  page = await openHttpPage('#/kho-hoc-lieu');
  await signIn(page, 'het@example.vn', 'matkhau123');
  await setUpProfile(page);
  await page.getByRole('button', { name: 'Thu gọn thanh bên' }).click();
  // The account dialog asks the service; the access token has run out and so has the session.
  fake.expireAccessTokens();
  fake.script('/v1/auth/refresh', {
    status: 401,
    body: { error: { code: 'UNAUTHENTICATED', message: 'phiên đã hết' } },
  });
  await page.getByRole('button', { name: 'Tài khoản' }).click();
  const relogin = page.getByRole('dialog', { name: 'Đăng nhập lại' });
  await relogin.waitFor();
  await page.keyboard.press('Escape');
  await page.mouse.click(20, 780);
  expect(await relogin.isVisible()).toBe(true);
  expect(await relogin.locator('#login-email').inputValue()).toBe('het@example.vn');
  expect(await relogin.locator('#login-email').getAttribute('readonly')).not.toBeNull();
  await shot(page, 'relogin');
  await relogin.locator('#login-password').fill('matkhau123');
  await relogin.getByRole('button', { name: 'Đăng nhập', exact: true }).click();
  await relogin.waitFor({ state: 'detached' });
  // Under it, the account dialog that met the refusal says so; it closes as usual.
  const account = page.getByRole('dialog', { name: 'Tài khoản' });
  expect(await account.innerText()).toContain(
    'Không tải được hạn mức: Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.',
  );
  await page.keyboard.press('Escape');
  await account.waitFor({ state: 'detached' });
  // The page is as it was: the same route, the sidebar still collapsed.
  expect(new URL(page.url()).hash).toBe('#/kho-hoc-lieu');
  expect(await page.getByRole('complementary').getAttribute('data-collapsed')).toBe('true');
});

test('what an earlier build kept for its fixed teacher is the first account’s after signing in', async () => {
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(previewUrl());
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await page.evaluate(() => {
    const put = (k: string, v: unknown) => localStorage.setItem(`mentaro:${k}`, JSON.stringify(v));
    put('storage.legacyOwner', 'local-teacher');
    put('storage.legacyDone', true);
    put('acct:local-teacher:teacherProfile', {
      schoolName: 'THPT Trần Phú',
      department: 'Tổ Ngữ văn',
      fullName: 'Hoàng Thị Mai',
      grades: [10, 11],
      subject: 'NguVan',
      bookSeries: 'CD',
      updatedAt: '2026-01-05T02:00:00.000Z',
    });
    put('acct:local-teacher:lessonPlanDrafts', [{ id: 'p1', title: 'Bài cũ' }]);
  });
  await signIn(page);
  // No setup: the profile came along, and so did the drafts.
  await page.getByRole('button', { name: 'Hồ sơ giáo viên: Hoàng Thị Mai' }).waitFor();
  expect(await page.getByRole('dialog').count()).toBe(0);
  const stored = await page.evaluate(() => ({
    drafts: JSON.parse(localStorage.getItem('mentaro:acct:demo:lessonPlanDrafts') ?? 'null'),
    owner: JSON.parse(localStorage.getItem('mentaro:storage.legacyOwner') ?? 'null'),
    left: JSON.parse(localStorage.getItem('mentaro:acct:local-teacher:teacherProfile') ?? '0'),
  }));
  expect(stored).toEqual({ drafts: [{ id: 'p1', title: 'Bài cũ' }], owner: 'demo', left: null });
});
