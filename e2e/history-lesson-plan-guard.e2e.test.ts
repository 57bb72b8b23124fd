// A teacher's round trip through the start page: a lesson plan and an exam saved on their
// pages are listed on top; opening a plan while another plan is unsaved asks first, and each
// of the three answers does what it says, including a save that fails because the browser's
// storage is full. Back and Forward ask the same way and leave the history as it was.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { fillStorage, storedDraftIds } from './browser-storage';
import { openSignedIn } from './sign-in';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const LESSON_1 = 'Bài 1. Tính đơn điệu và cực trị của hàm số';
const LESSON_2 = 'Bài 2. Giá trị lớn nhất và giá trị nhỏ nhất của hàm số';
const PLAN_1 = `Giáo án ${LESSON_1}`;
const PLAN_2 = `Giáo án ${LESSON_2}`;
const EXAM = 'Ma trận Giữa kỳ I – Toán 12';

const toolbar = (p: Page) => p.getByRole('toolbar', { name: 'Thao tác tài liệu' });
const lastActivity = (p: Page) => p.getByRole('region', { name: 'Hoạt động 4: Vận dụng' });
const firstActivity = (p: Page) => p.getByRole('region', { name: 'Hoạt động 1: Mở đầu' });
const history = (p: Page) => p.getByRole('link', { name: 'Lịch sử đã tạo' }).click();
const table = (p: Page) => p.getByRole('table', { name: 'Tài liệu đã tạo' });
const dialog = (p: Page) => p.getByRole('dialog');

async function writePlan(p: Page, lesson: string) {
  await p.getByLabel('Lớp').selectOption({ label: 'Lớp 12' });
  await p.getByLabel('Bộ sách').selectOption({ label: 'Kết nối tri thức' });
  await p.getByLabel('Chương').selectOption({ index: 1 });
  await p.getByLabel('Bài học').selectOption({ label: lesson });
  await p.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }).click();
  await lastActivity(p).locator('table').waitFor({ timeout: 30_000 });
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
}

/** Plans of LESSON_1 and LESSON_2 written and saved, in turn; their ids, newest first. */
async function saveTwoPlans(p: Page): Promise<string[]> {
  for (const lesson of [LESSON_1, LESSON_2]) {
    if (lesson !== LESSON_1) {
      await p.getByRole('button', { name: 'Soạn lại từ đầu' }).click();
      const restart = p.getByRole('alertdialog');
      if (await restart.isVisible())
        await restart.getByRole('button', { name: 'Soạn lại' }).click();
    }
    await writePlan(p, lesson);
    await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
    await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  }
  return storedDraftIds(p, 'lessonPlanDrafts');
}

test('drafts saved on their pages are on top; the guard asks before replacing an unsaved plan', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/giao-an');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();

  // Plan 1, saved.
  await writePlan(p, LESSON_1);
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  const [plan1] = await storedDraftIds(p, 'lessonPlanDrafts');

  // An exam, saved.
  await p.getByRole('link', { name: 'Ma trận & đề CV 7991' }).click();
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
  await p.getByRole('checkbox', { name: 'Chọn Bài 6. Vectơ trong không gian' }).check();
  await p.getByRole('button', { name: 'Tự động phân bổ số câu' }).click();
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  const [exam] = await storedDraftIds(p, 'examDrafts');

  // Back on the start page both are on top, newest first, ahead of the sample rows.
  await history(p);
  await table(p).waitFor();
  const titles = await table(p).locator('tbody tr td:first-child').allTextContents();
  expect(titles.slice(0, 3)).toEqual([
    EXAM,
    PLAN_1,
    'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị',
  ]);
  expect(await p.getByRole('link', { name: EXAM }).getAttribute('href')).toBe(
    `#/de-kiem-tra/${exam}`,
  );
  await p.screenshot({ path: '/tmp/history-guard-1-listed.png' });

  // Plan 2 is written but not saved.
  await p.getByRole('link', { name: PLAN_1 }).click();
  await lastActivity(p).locator('table').waitFor();
  await p.getByRole('button', { name: 'Soạn lại từ đầu' }).click();
  const restart = p.getByRole('alertdialog');
  if (await restart.isVisible()) await restart.getByRole('button', { name: 'Soạn lại' }).click();
  await writePlan(p, LESSON_2);
  await history(p);

  // "Hủy": nothing happens.
  await p.getByRole('link', { name: PLAN_1 }).click();
  await dialog(p).getByRole('heading', { name: 'Giáo án đang soạn chưa được lưu' }).waitFor();
  expect(await dialog(p).textContent()).toContain(
    `Mở “${PLAN_1}” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?`,
  );
  await p.screenshot({ path: '/tmp/history-guard-2-dialog.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(new URL(p.url()).hash).toBe('#/');

  // "Lưu rồi mở" on a full disk: the teacher stays, with the message.
  await p.getByRole('link', { name: PLAN_1 }).click();
  const makeRoom = await fillStorage(p);
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await dialog(p)
    .getByText('Không lưu được giáo án. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.')
    .waitFor();
  expect(new URL(p.url()).hash).toBe('#/');
  expect(await storedDraftIds(p, 'lessonPlanDrafts')).toEqual([plan1]);
  await p.screenshot({ path: '/tmp/history-guard-3-save-failed.png' });

  // Room again: the second press saves plan 2 and opens plan 1.
  await makeRoom();
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await p.waitForFunction((id) => location.hash === `#/giao-an/${id}`, plan1);
  await p.getByLabel('Bài học').and(p.locator(':disabled')).waitFor();
  expect(await p.getByLabel('Bài học').locator('option:checked').textContent()).toBe(LESSON_1);
  const [plan2] = await storedDraftIds(p, 'lessonPlanDrafts');
  expect(await storedDraftIds(p, 'lessonPlanDrafts')).toEqual([plan2, plan1]);

  // "Bỏ thay đổi": plan 1 is changed, then left for plan 2 without saving.
  await firstActivity(p).getByRole('button', { name: 'Sửa trực tiếp' }).click();
  const box = p.getByRole('textbox', { name: 'a) Mục tiêu' });
  await box.click();
  await p.keyboard.press('Control+End');
  await p.keyboard.type(' Thay đổi sẽ bỏ.');
  await p.getByRole('button', { name: 'Xong' }).click();
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  await history(p);
  await p.getByRole('link', { name: PLAN_2 }).click();
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await p.waitForFunction((id) => location.hash === `#/giao-an/${id}`, plan2);
  await p.getByLabel('Bài học').and(p.locator(':disabled')).waitFor();
  expect(await p.getByLabel('Bài học').locator('option:checked').textContent()).toBe(LESSON_2);

  // Plan 1 reopens as it was saved, without the dropped sentence.
  await history(p);
  await p.getByRole('link', { name: PLAN_1 }).click();
  await p.waitForFunction((id) => location.hash === `#/giao-an/${id}`, plan1);
  await lastActivity(p).locator('table').waitFor();
  expect(await firstActivity(p).textContent()).not.toContain('Thay đổi sẽ bỏ.');
  expect(errors).toEqual([]);
  await p.close();
});

test('Back and Forward to another plan ask as a history row does, and nothing typed is lost', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/giao-an');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();
  const lesson = () => p.getByLabel('Bài học').locator('option:checked').textContent();
  const shows = async (hash: string, title: string) => {
    await p.waitForFunction((h) => location.hash === h, hash);
    await p.getByLabel('Bài học').and(p.locator(':disabled')).waitFor();
    await expect.poll(lesson).toBe(title);
  };
  const asks = async (title: string) => {
    await dialog(p).getByRole('heading', { name: 'Giáo án đang soạn chưa được lưu' }).waitFor();
    expect(await dialog(p).textContent()).toContain(
      `Mở “${title}” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?`,
    );
    expect(await dialog(p).getByRole('button').allTextContents()).toEqual([
      'Hủy',
      'Bỏ thay đổi',
      'Lưu rồi mở',
    ]);
  };
  const stored = (id: string) =>
    p.evaluate(
      ([key, id]) =>
        JSON.stringify(
          (JSON.parse(localStorage.getItem(key) ?? '[]') as { id: string }[]).find(
            (d) => d.id === id,
          ),
        ),
      [`mentaro:acct:demo:lessonPlanDrafts`, id],
    );
  const typeInObjectives = async (text: string) => {
    await firstActivity(p).getByRole('button', { name: 'Sửa trực tiếp' }).click();
    const box = p.getByRole('textbox', { name: 'a) Mục tiêu' });
    await box.click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type(text);
  };

  // Two saved plans, each then opened at its own address: plan 1, plan 2 behind it.
  const [plan2, plan1] = await saveTwoPlans(p);
  await p.evaluate((id) => (location.hash = `#/giao-an/${id}`), plan1);
  await shows(`#/giao-an/${plan1}`, LESSON_1);
  await p.evaluate((id) => (location.hash = `#/giao-an/${id}`), plan2);
  await shows(`#/giao-an/${plan2}`, LESSON_2);

  // Text typed in an open editor of plan 2, then Back: the question, the address put back.
  await typeInObjectives(' Chưa bấm Xong.');
  await p.goBack();
  await asks(PLAN_1);
  expect(new URL(p.url()).hash).toBe(`#/giao-an/${plan2}`);
  await p.screenshot({ path: '/tmp/history-guard-4-back.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(await lesson()).toBe(LESSON_2);
  expect(await p.getByRole('textbox', { name: 'a) Mục tiêu' }).textContent()).toContain(
    'Chưa bấm Xong.',
  );

  // Committed with "Xong", still not saved: Back asks again; "Bỏ thay đổi" opens plan 1.
  await p.getByRole('button', { name: 'Xong' }).click();
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  await p.evaluate((id) => (location.hash = `#/giao-an/${id}`), plan1);
  await asks(PLAN_1);
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await shows(`#/giao-an/${plan1}`, LESSON_1);
  expect(await stored(plan2)).not.toContain('Chưa bấm Xong.');

  // Plan 2 again, changed in an open editor, then Forward to plan 1: "Lưu rồi mở" keeps the
  // typed text in plan 2.
  await p.goBack();
  await shows(`#/giao-an/${plan2}`, LESSON_2);
  await typeInObjectives(' Giữ lại.');
  await p.goForward();
  await asks(PLAN_1);
  expect(new URL(p.url()).hash).toBe(`#/giao-an/${plan2}`);
  await p.screenshot({ path: '/tmp/history-guard-5-forward.png' });
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await shows(`#/giao-an/${plan1}`, LESSON_1);
  expect(await stored(plan2)).toContain('Giữ lại.');
  expect(await firstActivity(p).textContent()).not.toContain('Giữ lại.');

  // Plan 1 changed, then Back twice past the start page: plan 1 again, then the question.
  await typeInObjectives(' Qua lịch sử.');
  await p.getByRole('button', { name: 'Xong' }).click();
  await history(p);
  await table(p).waitFor();
  await p.goBack();
  await shows(`#/giao-an/${plan1}`, LESSON_1);
  await p.goBack();
  await asks(PLAN_2);
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  expect(new URL(p.url()).hash).toBe(`#/giao-an/${plan1}`);
  expect(await firstActivity(p).textContent()).toContain('Qua lịch sử.');
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  expect(errors).toEqual([]);
  await p.close();
}, 120_000);

test('"Hủy" on the question Back raised leaves the history as it was: Back asks again, and going on opens the plan', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/giao-an');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();
  const hash = () => p.evaluate(() => location.hash);
  const shows = async (id: string, lesson: string) => {
    await p.waitForFunction((h) => location.hash === h, `#/giao-an/${id}`);
    await p.getByLabel('Bài học').and(p.locator(':disabled')).waitFor();
    await expect
      .poll(() => p.getByLabel('Bài học').locator('option:checked').textContent())
      .toBe(lesson);
  };
  const startPage = async () => {
    await table(p).waitFor();
    expect(await hash()).toBe('#/');
  };
  /** Back to plan 1 asks, with the address already back on the start page. */
  const backAsks = async () => {
    await p.goBack();
    await dialog(p).getByRole('heading', { name: 'Giáo án đang soạn chưa được lưu' }).waitFor();
    expect(await dialog(p).textContent()).toContain(
      `Mở “${PLAN_1}” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?`,
    );
    expect(await hash()).toBe('#/');
  };
  const cancel = async () => {
    await dialog(p).getByRole('button', { name: 'Hủy' }).click();
    await dialog(p).waitFor({ state: 'detached' });
    await startPage();
  };
  const typed = ' Gõ ở giáo án hai.';

  // Two saved plans.
  const [plan2, plan1] = await saveTwoPlans(p);

  // The start page, plan 1, the start page, plan 2, each through its link; text typed in an
  // open editor of plan 2.
  await history(p);
  await p.getByRole('link', { name: PLAN_1 }).click();
  await shows(plan1, LESSON_1);
  await history(p);
  await p.getByRole('link', { name: PLAN_2 }).click();
  await shows(plan2, LESSON_2);
  await firstActivity(p).getByRole('button', { name: 'Sửa trực tiếp' }).click();
  await p.getByRole('textbox', { name: 'a) Mục tiêu' }).click();
  await p.keyboard.press('Control+End');
  await p.keyboard.type(typed);

  // Back, Back: the question about plan 1; "Hủy" stays on the start page.
  await p.goBack();
  await startPage();
  await backAsks();
  await p.screenshot({ path: '/tmp/history-guard-6-back-again.png' });
  await cancel();
  // Plan 1's entry is still there: Back asks again, and again after another "Hủy".
  await backAsks();
  await cancel();
  await backAsks();
  await cancel();

  // Forward leads to plan 2 as it was left, asking nothing.
  await p.goForward();
  await shows(plan2, LESSON_2);
  await expect.poll(() => firstActivity(p).textContent()).toContain(typed.trim());
  expect(await dialog(p).count()).toBe(0);

  // Back, Back, "Lưu rồi mở": plan 2 is saved with the text and plan 1 opens in its entry.
  await p.goBack();
  await startPage();
  await backAsks();
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await shows(plan1, LESSON_1);
  expect(await dialog(p).count()).toBe(0);
  const plans = await p.evaluate(
    (key) => localStorage.getItem(key) ?? '',
    `mentaro:acct:demo:lessonPlanDrafts`,
  );
  expect(plans).toContain(typed.trim());

  // The history is as it was: Back reaches the first address, Forward twice plan 2.
  await p.goBack();
  await p.waitForFunction(() => location.hash === '#/');
  await p.goBack();
  await p.waitForFunction(() => location.hash === '#/giao-an');
  await p.goForward();
  await p.goForward();
  await shows(plan1, LESSON_1);
  await p.goForward();
  await startPage();
  await p.goForward();
  await shows(plan2, LESSON_2);
  await expect.poll(() => firstActivity(p).textContent()).toContain(typed.trim());
  expect(await dialog(p).count()).toBe(0);
  expect(errors).toEqual([]);
  await p.close();
}, 150_000);
