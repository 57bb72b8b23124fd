// The exam page in the browser on the demo question generator, as a teacher uses it: set up
// a grade-12 exam, tick lessons, allocate, confirm, watch the questions being written (never
// more than three at once), edit one with a formula, save, reload, reopen the draft and find
// it unchanged, then export its three documents; and the keyboard way through the matrix.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { formulasDrawn, launchChromium, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn } from './sign-in';

let browser: Browser;
beforeAll(async () => {
  mkdirSync(DOCS, { recursive: true });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const KEY = `mentaro:acct:${DEMO_USER_ID}:`;
const SHOTS = '/tmp/exam-flow';
/** The downloaded documents stay here to look at (tools/render-docx.sh). */
const DOCS = '/tmp/exam-flow-docs';

/** The exam page of the demo teacher, signed in with a grade-12 Toán profile. */
async function examPage(): Promise<Page> {
  const page = await openSignedIn(browser, previewUrl() + '#/de-kiem-tra');
  await page.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
  return page;
}

/** The question cards' texts, their formulas drawn. */
async function cardTexts(page: Page) {
  await formulasDrawn(page);
  return page.locator('article.kx-qcard').evaluateAll((cards) => cards.map((c) => c.textContent));
}

test('a teacher builds a grade-12 exam, has it written, edits a question with a formula, saves and reopens it', async () => {
  const page = await examPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));

  // Setup comes from the profile: Toán, grade 12.
  expect(await page.getByLabel('Lớp').inputValue()).toBe('12');
  expect(await page.getByLabel('Môn học').inputValue()).toBe('Toán');
  await page.getByLabel('Loại bài kiểm tra').selectOption({ label: 'Cuối kỳ I' });
  await page
    .getByRole('checkbox', {
      name: 'Chọn Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số',
    })
    .check();
  await page.getByRole('checkbox', { name: 'Chọn Bài 6. Vectơ trong không gian' }).check();
  await page.getByRole('button', { name: 'Tự động phân bổ số câu' }).click();
  const status = page.getByRole('status', { name: 'Kiểm tra ma trận' });
  await status.getByText('Ma trận hợp lệ.').waitFor();
  expect(await status.textContent()).toContain(
    'Phần I 12/12 câu · Phần II 16/16 ý · Phần III 6/6 câu',
  );
  await page.screenshot({ path: `${SHOTS}-1-matrix.png` });

  await page.getByRole('button', { name: 'Tiếp: Bản đặc tả' }).click();
  await page.getByRole('table', { name: 'Bản đặc tả đề kiểm tra' }).waitFor();
  await page.screenshot({ path: `${SHOTS}-2-dac-ta.png` });

  // Count the cards being written from the first change on.
  await page.evaluate(() => {
    const w = window as any;
    w.__maxBusy = 0;
    const count = () => {
      w.__maxBusy = Math.max(
        w.__maxBusy,
        document.querySelectorAll('article.kx-qcard[aria-busy="true"]').length,
      );
    };
    new MutationObserver(count).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-busy'],
    });
  });
  await page.getByRole('button', { name: 'Xác nhận ma trận' }).click();
  await page.getByRole('status', { name: 'Tiến độ soạn đề' }).waitFor();
  await page.screenshot({ path: `${SHOTS}-3-writing.png` });
  await page.getByText('22 câu theo ma trận đã xác nhận.').waitFor({ timeout: 30_000 });
  expect(await page.evaluate(() => (window as any).__maxBusy)).toBe(3);
  expect(await page.locator('article.kx-qcard').count()).toBe(22);
  expect(await page.getByLabel('Đang soạn câu').count()).toBe(0);

  // Edit the first question: a formula goes into its stem, the answer moves to D.
  const card = page.getByRole('article', { name: 'Phần I – Câu 1', exact: true });
  await card.getByRole('button', { name: 'Sửa' }).click();
  const stem = card.getByRole('textbox', { name: 'Đề' });
  await stem.waitFor();
  await stem.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' Biết rằng ');
  await page.evaluate(() => {
    (window as any).prompt = () => '\\int_0^1 x^2\\,dx = \\frac{1}{3}';
  });
  await card
    .getByRole('toolbar', { name: 'Định dạng: Đề' })
    .getByRole('button', {
      name: 'Chèn công thức',
    })
    .click();
  await card.getByRole('radio', { name: 'D' }).check();
  await page.screenshot({ path: `${SHOTS}-4-editing.png` });
  await card.getByRole('button', { name: 'Xong' }).click();
  await card.getByText('Đã sửa').waitFor();
  expect(await card.getByText('Đáp án:').textContent()).toBe('Đáp án: D');
  expect(
    await card
      .getByRole('math')
      .evaluateAll((m) => m.map((el) => el.querySelector('annotation')?.textContent)),
  ).toContain('\\int_0^1 x^2\\,dx = \\frac{1}{3}');

  await page.getByRole('button', { name: 'Lưu nháp' }).click();
  await page.getByText('Đã lưu nháp.').waitFor();
  const before = await cardTexts(page);
  const stored = await page.evaluate((key) => localStorage.getItem(`${key}examDrafts`), KEY);
  const drafts = JSON.parse(stored!) as Array<{ id: string; title: string; step: number }>;
  expect(drafts).toHaveLength(1);
  expect(drafts[0]).toMatchObject({ title: 'Ma trận Cuối kỳ I – Toán 12', step: 3 });

  // After a reload the page starts a new exam; the draft's address brings it back as saved.
  await page.reload();
  await page.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
  await page.evaluate((id) => (location.hash = `#/de-kiem-tra/${id}`), drafts[0].id);
  await page.getByText('22 câu theo ma trận đã xác nhận.').waitFor();
  expect(
    await page.getByRole('listitem').filter({ hasText: 'Soạn đề' }).getAttribute('aria-current'),
  ).toBe('step');
  expect(await cardTexts(page)).toEqual(before);
  expect(await page.getByLabel('Loại bài kiểm tra').count()).toBe(0);
  expect(await page.getByText('Có thay đổi chưa lưu').count()).toBe(0);
  expect(
    await page
      .getByRole('article', { name: 'Phần I – Câu 1', exact: true })
      .getByText('Đã sửa')
      .count(),
  ).toBe(1);
  // Nothing was written again: the reopened draft is the stored one.
  expect(await page.evaluate((key) => localStorage.getItem(`${key}examDrafts`), KEY)).toBe(stored);
  await page.screenshot({ path: `${SHOTS}-5-reopened.png` });
  // The three documents, downloaded in the browser: each a Word package with its content.
  const documents: Record<string, string> = {};
  for (const [button, name] of [
    ['Xuất & Mở trong Word (.docx)', 'MaTran_CuoiKyI_Toan12.docx'],
    ['Xuất đề (.docx)', 'De_CuoiKyI_Toan12.docx'],
    ['Xuất đáp án (.docx)', 'DapAn_CuoiKyI_Toan12.docx'],
  ]) {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: button }).click(),
    ]);
    expect(download.suggestedFilename()).toBe(name);
    await page.getByText(`Đã xuất ${name}.`).waitFor();
    const file = join(DOCS, name);
    await download.saveAs(file);
    documents[name] = execFileSync('unzip', ['-p', file, 'word/document.xml'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
  }
  expect(documents['MaTran_CuoiKyI_Toan12.docx']).toContain('w:orient="landscape"');
  expect(documents['MaTran_CuoiKyI_Toan12.docx']).toContain('BẢN ĐẶC TẢ ĐỀ KIỂM TRA');
  const paperXml = documents['De_CuoiKyI_Toan12.docx'];
  expect(paperXml).toContain('Mã đề 101');
  expect(paperXml).toContain('------ HẾT ------');
  // The edited stem's integral is a Word equation, its fraction too.
  expect(paperXml).toMatch(/<m:nary>/);
  expect(paperXml).not.toContain('\\int');
  expect(documents['DapAn_CuoiKyI_Toan12.docx']).toContain('LỜI GIẢI CHI TIẾT');
  await page.screenshot({ path: `${SHOTS}-6-exported.png` });

  await page.getByRole('button', { name: 'Xem ma trận' }).click();
  await page.getByText('Ma trận đã xác nhận — chỉ xem.').waitFor();
  expect(await page.getByLabel('Loại bài kiểm tra').inputValue()).toBe('cuoi-ky-1');
  expect(errors).toEqual([]);
  await page.close();
});

test('every cell stepper is a labelled stop of the Tab order, and the current step is announced', async () => {
  const page = await examPage();
  await page
    .getByRole('checkbox', {
      name: 'Chọn Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số',
    })
    .check();
  await page.getByRole('button', { name: 'Tự động phân bổ số câu' }).click();

  const groups = await page
    .getByRole('table', { name: 'Ma trận đề kiểm tra' })
    .getByRole('group')
    .evaluateAll((gs) => gs.map((g) => g.getAttribute('aria-label')!));
  expect(groups).toHaveLength(18);
  expect(groups).toContain('Bài 1. Tính đơn điệu và cực trị của hàm số – Phần I – Biết');

  // Tab from the first lesson's box to the end of the grid, noting every stepper button.
  await page
    .getByRole('checkbox', { name: 'Chọn Bài 1. Tính đơn điệu và cực trị của hàm số' })
    .focus();
  const reached = new Map<string, string[]>();
  for (let i = 0; i < 200; i++) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement as HTMLElement;
      const group = el.closest('[role="group"]');
      return {
        label: el.getAttribute('aria-label') ?? el.textContent ?? '',
        group: group?.getAttribute('aria-label') ?? null,
        inGrid: !!el.closest('table'),
      };
    });
    if (!focused.inGrid) break;
    if (focused.group)
      reached.set(focused.group, [...(reached.get(focused.group) ?? []), focused.label]);
  }
  expect([...reached.keys()].sort()).toEqual([...groups].sort());
  for (const [group, labels] of reached) {
    expect(labels.every((l) => l === `Tăng ${group}` || l === `Giảm ${group}`)).toBe(true);
  }

  // Space on a focused plus button raises its count.
  const plus = page.getByRole('button', {
    name: 'Tăng Bài 3. Đường tiệm cận của đồ thị hàm số – Phần I – Biết',
  });
  await plus.focus();
  await page.keyboard.press('Space');
  await page
    .getByRole('status', { name: 'Kiểm tra ma trận' })
    .getByText('Phần I: 13/12 câu.')
    .waitFor();

  // The step indicator marks the current step the way assistive technology announces it
  // ("current step"); Chromium's inspection protocol does not list that state, so the
  // attribute is read, and the jsdom tests check it through the accessibility queries.
  const steps = page.getByRole('list', { name: 'Các bước' }).getByRole('listitem');
  expect(
    await steps.evaluateAll((items) => items.map((i) => i.getAttribute('aria-current'))),
  ).toEqual(['step', null, null]);
  expect(await page.locator('[aria-current="step"]').count()).toBe(1);
  await page.screenshot({ path: `${SHOTS}-keyboard.png` });
  await page.close();
});
