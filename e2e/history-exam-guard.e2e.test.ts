// The start page with the exam page, as a teacher goes back and forth: exams saved on their
// page are listed on top; opening one exam while another has
// unsaved work asks first, and each of the three answers does what it says, including a
// save that fails because the browser's storage is full. Back and Forward ask the same way
// and leave the history as it was.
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

const EXAM_1 = 'Ma trận Giữa kỳ I – Toán 12';
const EXAM_2 = 'Ma trận Cuối kỳ I – Toán 12';
const SAMPLE_TOP = 'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị';

const toolbar = (p: Page) => p.getByRole('toolbar', { name: 'Thao tác tài liệu' });
const footer = (p: Page) => p.getByRole('status', { name: 'Kiểm tra ma trận' });
const toHistory = async (p: Page) => {
  await p.getByRole('link', { name: 'Lịch sử đã tạo' }).click();
  await p.getByRole('table', { name: 'Tài liệu đã tạo' }).waitFor();
};
const toExamPage = async (p: Page) => {
  await p.getByRole('link', { name: 'Ma trận & đề CV 7991' }).click();
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
};
const dialog = (p: Page) => p.getByRole('dialog');
const titles = (p: Page) =>
  p
    .getByRole('table', { name: 'Tài liệu đã tạo' })
    .locator('tbody tr td:first-child')
    .allTextContents();

/** A grade-12 exam of the given kind over one lesson, allocated. */
async function buildExam(p: Page, kind: string) {
  await p.getByLabel('Loại bài kiểm tra').selectOption({ label: kind });
  await p.getByRole('checkbox', { name: 'Chọn Bài 6. Vectơ trong không gian' }).check();
  await p.getByRole('button', { name: 'Tự động phân bổ số câu' }).click();
  await footer(p)
    .getByText(/Phần I 12\/12 câu/)
    .waitFor();
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
}

/** One more question in the first open cell: an unsaved change. */
async function changeMatrix(p: Page) {
  await p
    .getByRole('button', { name: /^Tăng / })
    .first()
    .click();
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
}

test('exams saved on their page are on top; the guard asks before replacing unsaved exam work', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/de-kiem-tra');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();

  await buildExam(p, 'Giữa kỳ I');
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  const [exam1] = await storedDraftIds(p, 'examDrafts');
  const exam1Counts = await footer(p).textContent();
  await toHistory(p);
  expect((await titles(p)).slice(0, 2)).toEqual([EXAM_1, SAMPLE_TOP]);
  expect(await p.getByRole('link', { name: EXAM_1 }).getAttribute('href')).toBe(
    `#/de-kiem-tra/${exam1}`,
  );

  // A second exam, not saved.
  await toExamPage(p);
  await buildExam(p, 'Cuối kỳ I');
  await toHistory(p);
  expect((await titles(p)).slice(0, 2)).toEqual([EXAM_1, SAMPLE_TOP]);
  await p.screenshot({ path: '/tmp/history-exam-guard-1-listed.png' });

  // "Hủy": nothing happens.
  await p.getByRole('link', { name: EXAM_1 }).click();
  await dialog(p).getByRole('heading', { name: 'Ma trận đề đang làm chưa được lưu' }).waitFor();
  expect(await dialog(p).textContent()).toContain(
    `Mở “${EXAM_1}” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?`,
  );
  await p.screenshot({ path: '/tmp/history-exam-guard-2-dialog.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(new URL(p.url()).hash).toBe('#/');

  // "Lưu rồi mở" with the storage full: the teacher stays, with the message.
  await p.getByRole('link', { name: EXAM_1 }).click();
  const makeRoom = await fillStorage(p);
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await dialog(p)
    .getByText('Không lưu được đề kiểm tra. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.')
    .waitFor();
  expect(new URL(p.url()).hash).toBe('#/');
  expect(await storedDraftIds(p, 'examDrafts')).toEqual([exam1]);
  await p.screenshot({ path: '/tmp/history-exam-guard-3-save-failed.png' });

  // Room again: the second press saves exam 2 and opens exam 1.
  await makeRoom();
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await p.waitForFunction((id) => location.hash === `#/de-kiem-tra/${id}`, exam1);
  await p.getByLabel('Loại bài kiểm tra').and(p.locator('select')).waitFor();
  expect(await p.getByLabel('Loại bài kiểm tra').locator('option:checked').textContent()).toBe(
    'Giữa kỳ I',
  );
  const [exam2] = await storedDraftIds(p, 'examDrafts');
  expect(await storedDraftIds(p, 'examDrafts')).toEqual([exam2, exam1]);

  // "Bỏ thay đổi": exam 1 is changed, then left for exam 2 without saving.
  await changeMatrix(p);
  await toHistory(p);
  expect((await titles(p)).slice(0, 3)).toEqual([EXAM_2, EXAM_1, SAMPLE_TOP]);
  await p.getByRole('link', { name: EXAM_2 }).click();
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await p.waitForFunction((id) => location.hash === `#/de-kiem-tra/${id}`, exam2);
  await p
    .getByLabel('Loại bài kiểm tra')
    .locator('option:checked', { hasText: 'Cuối kỳ I' })
    .waitFor({ state: 'attached' });

  // Exam 1 reopens as it was saved, without the dropped change.
  await toHistory(p);
  await p.getByRole('link', { name: EXAM_1 }).click();
  await p.waitForFunction((id) => location.hash === `#/de-kiem-tra/${id}`, exam1);
  await p
    .getByLabel('Loại bài kiểm tra')
    .locator('option:checked', { hasText: 'Giữa kỳ I' })
    .waitFor({ state: 'attached' });
  expect(await footer(p).textContent()).toBe(exam1Counts);
  expect(errors).toEqual([]);
  await p.close();
});

test('Back and Forward to another exam on step 3 ask as a history row does, and no edit is lost', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/de-kiem-tra');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
  const card = (n: number) => p.getByRole('article', { name: `Phần I – Câu ${n}`, exact: true });
  const stem = (n: number) => card(n).getByRole('textbox', { name: 'Đề' });
  const written = () =>
    p.getByText('22 câu theo ma trận đã xác nhận.').waitFor({ timeout: 30_000 });
  const at = (id: string) => p.waitForFunction((h) => location.hash === h, `#/de-kiem-tra/${id}`);
  const go = (id: string) => p.evaluate((i) => (location.hash = `#/de-kiem-tra/${i}`), id);
  /** Types at the end of question n's stem; "Xong" when done. */
  const typeInStem = async (n: number, text: string, done: boolean) => {
    await card(n).getByRole('button', { name: 'Sửa' }).click();
    await stem(n).click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type(text);
    if (done) {
      await card(n).getByRole('button', { name: 'Xong' }).click();
      await card(n).getByText('Đã sửa').waitFor();
    }
  };
  const stored = (id: string) =>
    p.evaluate(
      ([key, i]) =>
        JSON.stringify(
          (JSON.parse(localStorage.getItem(key) ?? '[]') as { id: string }[]).find(
            (d) => d.id === i,
          ),
        ),
      [`mentaro:acct:demo:examDrafts`, id],
    );
  const asks = async (title: string) => {
    await dialog(p).getByRole('heading', { name: 'Ma trận đề đang làm chưa được lưu' }).waitFor();
    expect(await dialog(p).textContent()).toContain(
      `Mở “${title}” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?`,
    );
    expect(await dialog(p).getByRole('button').allTextContents()).toEqual([
      'Hủy',
      'Bỏ thay đổi',
      'Lưu rồi mở',
    ]);
  };

  // Two exams confirmed, written and saved, one after the other.
  for (const kind of ['Giữa kỳ I', 'Cuối kỳ I']) {
    if (kind !== 'Giữa kỳ I') {
      // From the first exam's address, the sidebar's link starts a new exam.
      await go((await storedDraftIds(p, 'examDrafts'))[0]);
      await toExamPage(p);
    }
    await buildExam(p, kind);
    await p.getByRole('button', { name: 'Tiếp: Bản đặc tả' }).click();
    await p.getByRole('button', { name: 'Xác nhận ma trận' }).click();
    await written();
    await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
    await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  }
  const [exam2, exam1] = await storedDraftIds(p, 'examDrafts');
  expect(await stored(exam1)).toContain(EXAM_1);
  expect(await stored(exam2)).toContain(EXAM_2);
  // Addresses: exam 1, exam 2 (shown), exam 1.
  await go(exam1);
  await go(exam2);
  await go(exam1);
  await at(exam1);
  await p.goBack();
  await at(exam2);
  await written();

  // Exam 2: one question edited with "Xong", another still open in its editor.
  await typeInStem(1, ' Sửa đã xong.', true);
  await typeInStem(2, ' Đang gõ dở.', false);

  // Back to exam 1: the question, the address put back; "Hủy" keeps everything.
  await p.goBack();
  await asks(EXAM_1);
  expect(new URL(p.url()).hash).toBe(`#/de-kiem-tra/${exam2}`);
  await p.screenshot({ path: '/tmp/history-exam-guard-4-back.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(await card(1).textContent()).toContain('Sửa đã xong.');
  expect(await stem(2).textContent()).toContain('Đang gõ dở.');

  // Forward within exam 2 asks nothing; Forward again, to exam 1, asks: "Lưu rồi mở" writes
  // both edits into exam 2, then opens exam 1.
  await p.goForward();
  await at(exam2);
  expect(await stem(2).textContent()).toContain('Đang gõ dở.');
  expect(await dialog(p).count()).toBe(0);
  await p.goForward();
  await asks(EXAM_1);
  expect(new URL(p.url()).hash).toBe(`#/de-kiem-tra/${exam2}`);
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await at(exam1);
  await written();
  await expect.poll(() => card(1).textContent()).not.toContain('Sửa đã xong.');
  const saved2 = await stored(exam2);
  expect(saved2).toContain('Sửa đã xong.');
  expect(saved2).toContain('Đang gõ dở.');

  // Exam 1 with text in an open editor, Back to exam 2: "Bỏ thay đổi" drops it.
  await typeInStem(1, ' Bỏ đi.', false);
  await p.goBack();
  await asks(EXAM_2);
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await at(exam2);
  await written();
  await expect.poll(() => card(1).textContent()).toContain('Sửa đã xong.');
  expect(await stored(exam1)).not.toContain('Bỏ đi.');

  // Text open in an editor of exam 2, Back to the new-exam address: exam 2 stays, unsaved.
  await typeInStem(3, ' Vẫn còn.', false);
  await p.goBack();
  await at(exam2);
  await p.goBack();
  await p.waitForFunction(() => location.hash === '#/de-kiem-tra');
  expect(await stem(3).textContent()).toContain('Vẫn còn.');
  expect(await card(1).textContent()).toContain('Sửa đã xong.');
  expect(await dialog(p).count()).toBe(0);
  expect(errors).toEqual([]);
  await p.close();
}, 150_000);

test('"Hủy" on the question Back or Forward raised leaves the history as it was: the same move asks again', async () => {
  const p = await openSignedIn(browser, previewUrl() + '#/de-kiem-tra');
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
  const hash = () => p.evaluate(() => location.hash);
  const shows = async (id: string, kind: string) => {
    await p.waitForFunction((h) => location.hash === h, `#/de-kiem-tra/${id}`);
    await p
      .getByLabel('Loại bài kiểm tra')
      .locator('option:checked', { hasText: kind })
      .waitFor({ state: 'attached' });
  };
  const startPage = async () => {
    await p.getByRole('table', { name: 'Tài liệu đã tạo' }).waitFor();
    expect(await hash()).toBe('#/');
  };
  /** The move asks about `title`, with the address already back on the start page. */
  const asks = async (go: () => Promise<unknown>, title: string) => {
    await go();
    await dialog(p).getByRole('heading', { name: 'Ma trận đề đang làm chưa được lưu' }).waitFor();
    expect(await dialog(p).textContent()).toContain(
      `Mở “${title}” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?`,
    );
    expect(await hash()).toBe('#/');
  };
  const cancel = async () => {
    await dialog(p).getByRole('button', { name: 'Hủy' }).click();
    await dialog(p).waitFor({ state: 'detached' });
    await startPage();
  };
  const back = () => p.goBack();
  const forward = () => p.goForward();

  // Two saved exams.
  await buildExam(p, 'Giữa kỳ I');
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  const exam1Counts = await footer(p).textContent();
  await toHistory(p);
  await toExamPage(p);
  await buildExam(p, 'Cuối kỳ I');
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
  const exam2Counts = await footer(p).textContent();
  const [exam2, exam1] = await storedDraftIds(p, 'examDrafts');

  // The start page, exam 1, the start page, exam 2, each through its link; exam 2 changed.
  await toHistory(p);
  await p.getByRole('link', { name: EXAM_1 }).click();
  await shows(exam1, 'Giữa kỳ I');
  await toHistory(p);
  await p.getByRole('link', { name: EXAM_2 }).click();
  await shows(exam2, 'Cuối kỳ I');
  await changeMatrix(p);

  // Back, Back: the question about exam 1; after "Hủy", Back asks again.
  await back();
  await startPage();
  await asks(back, EXAM_1);
  await cancel();
  await asks(back, EXAM_1);
  await p.screenshot({ path: '/tmp/history-exam-guard-5-back-again.png' });

  // "Bỏ thay đổi" opens exam 1 in its own entry, asking nothing more.
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await shows(exam1, 'Giữa kỳ I');
  expect(await footer(p).textContent()).toBe(exam1Counts);
  expect(await dialog(p).count()).toBe(0);

  // Exam 1 changed, then Forward, Forward: the question about exam 2; after "Hủy", Forward
  // asks again; "Lưu rồi mở" saves exam 1 and opens exam 2, as it was saved.
  await changeMatrix(p);
  const exam1Changed = await footer(p).textContent();
  await forward();
  await startPage();
  await asks(forward, EXAM_2);
  await cancel();
  await asks(forward, EXAM_2);
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await shows(exam2, 'Cuối kỳ I');
  expect(await footer(p).textContent()).toBe(exam2Counts);
  expect(await dialog(p).count()).toBe(0);

  // Back twice reaches exam 1 as it was saved, asking nothing.
  await back();
  await startPage();
  await back();
  await shows(exam1, 'Giữa kỳ I');
  await expect.poll(() => footer(p).textContent()).toBe(exam1Changed);
  expect(await dialog(p).count()).toBe(0);
  expect(errors).toEqual([]);
  await p.close();
}, 150_000);
