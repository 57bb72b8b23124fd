// Signing in and setting up the teacher profile as a teacher would, for the flows that
// need the shell: in the browser through Playwright, in the program through WebDriver.
import type { Browser, Page } from 'playwright-core';
import type { Session } from './webdriver';

/** The demo account's id: every demo sign-in is this one account. */
export const DEMO_USER_ID = 'demo';

export interface ProfileFields {
  fullName?: string;
  schoolName: string;
  department: string;
  grade: 10 | 11 | 12;
  subject: string;
  bookSeries: 'KNTT' | 'CTST' | 'CD';
}

export const SAMPLE_PROFILE: ProfileFields = {
  fullName: 'Nguyễn Thị Lan',
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  grade: 12,
  subject: 'Toan',
  bookSeries: 'KNTT',
};

/** A grade-12 mathematics teacher's profile as the settings file stores it. */
export const STORED_PROFILE = {
  schoolName: 'THPT Chu Văn An',
  department: 'Toán - Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  educationDept: 'Hà Nội',
  place: 'Hà Nội',
  updatedAt: '2026-11-01T00:00:00.000Z',
};

export async function signIn(page: Page, email = 'lan@example.vn', password = 'matkhau123') {
  await page.getByRole('heading', { name: 'Đăng nhập Tavira AI' }).waitFor();
  await page.locator('#login-email').fill(email);
  await page.locator('#login-password').fill(password);
  await page.getByRole('button', { name: 'Đăng nhập', exact: true }).click();
}

export async function setUpProfile(page: Page, fields: ProfileFields = SAMPLE_PROFILE) {
  const dialog = page.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' });
  await dialog.waitFor();
  if (fields.fullName !== undefined) await page.locator('#profile-fullName').fill(fields.fullName);
  await page.locator('#profile-schoolName').fill(fields.schoolName);
  await page.locator('#profile-department').fill(fields.department);
  await page.locator(`label[for="profile-grade-${fields.grade}"]`).click();
  await page.locator('#profile-subject').selectOption(fields.subject);
  await page.locator(`label[for="profile-book-${fields.bookSeries}"]`).click();
  await dialog.getByRole('button', { name: 'Lưu hồ sơ' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/**
 * A new page at `hash`, signed in to the demo with a profile, the shell on screen; `scale`
 * device pixels a CSS pixel (sharper screenshots).
 */
export async function openSignedIn(browser: Browser, url: string, scale = 1): Promise<Page> {
  const page = await browser.newPage({
    viewport: { width: 1280, height: 800 },
    deviceScaleFactor: scale,
  });
  await page.goto(url);
  await signIn(page);
  await setUpProfile(page);
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  return page;
}

/**
 * The same in the program's window, through WebDriver: the fields are filled the way a
 * keyboard would (the input event React listens to), then the form is sent.
 */
const FILL = `
  const fill = (selector, value) => {
    const el = document.querySelector(selector);
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };`;

export async function signInNative(s: Session, email = 'lan@example.vn', password = 'matkhau123') {
  await s.waitFor(`return !!document.querySelector('#login-email')`);
  await s.execute(
    `${FILL}
     fill('#login-email', arguments[0]);
     fill('#login-password', arguments[1]);
     document.querySelector('#login-password').form.requestSubmit();`,
    [email, password],
  );
}

export async function setUpProfileNative(s: Session, fields: ProfileFields = SAMPLE_PROFILE) {
  await s.waitFor(`return !!document.querySelector('#profile-schoolName')`);
  await s.execute(
    `${FILL}
     const f = arguments[0];
     if (f.fullName !== undefined) fill('#profile-fullName', f.fullName);
     fill('#profile-schoolName', f.schoolName);
     fill('#profile-department', f.department);
     document.querySelector('#profile-grade-' + f.grade).click();
     fill('#profile-subject', f.subject);
     document.querySelector('#profile-book-' + f.bookSeries).click();`,
    [fields],
  );
  // The form sends what React holds, so it is sent in a turn of its own.
  await s.execute(`document.querySelector('#profile-schoolName').form.requestSubmit();`);
  await s.waitFor(`return !document.querySelector('[role="dialog"]') &&
    !!document.querySelector('.kx-sidebar')`);
}

export const SAMPLE_PROFILE_RECORD = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  updatedAt: '2026-11-01T00:00:00.000Z',
};

/**
 * A browser page that starts signed in with a profile, as after an earlier run: the stored
 * sign-in of the browser runtime and the account's profile are put in place before the page
 * loads, so nothing of the start-up waits for a form.
 */
export async function startSignedIn(
  target: Pick<Page, 'addInitScript'>,
  signIn: { refreshToken: string; user: { id: string } & Record<string, unknown> },
): Promise<void> {
  await target.addInitScript(
    ({ session, profile }) => {
      if (localStorage.getItem('mentaro:account.session') !== null) return;
      localStorage.setItem('mentaro:account.session', JSON.stringify(session));
      localStorage.setItem(
        `mentaro:acct:${session.user.id}:teacherProfile`,
        JSON.stringify(profile),
      );
    },
    {
      session: { refreshToken: signIn.refreshToken, user: signIn.user },
      profile: SAMPLE_PROFILE_RECORD,
    },
  );
}
