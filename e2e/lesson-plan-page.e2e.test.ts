// The lesson-plan page in a real browser, on the demo generators, as a teacher uses it.
// Screenshots go to $LESSON_PLAN_SHOTS (default: the system temp folder's lesson-plan-page).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { formulasDrawn, launchChromium, previewUrl } from './browser';
import { DEMO_USER_ID, signIn } from './sign-in';
import { convertToPdf } from '../web/export/testing/libreoffice';

const SHOTS = process.env.LESSON_PLAN_SHOTS ?? join(tmpdir(), 'lesson-plan-page');
mkdirSync(SHOTS, { recursive: true });
const shot = (name: string) => join(SHOTS, `${name}.png`);

const PROFILE = {
  schoolName: 'THPT Chu Văn An',
  department: 'Toán - Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [10, 11, 12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  educationDept: 'Hà Nội',
  place: 'Hà Nội',
  updatedAt: '2026-11-01T00:00:00.000Z',
};
const KEY = `mentaro:acct:${DEMO_USER_ID}:`;
const LESSON = 'Bài 1. Tính đơn điệu và cực trị của hàm số';

let browser: Browser;
let page: Page;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await page?.close();
});

/** The page at #/giao-an, signed in to the demo, the account's profile already stored. */
async function openLessonPlan(width = 1440, height = 900): Promise<Page> {
  page = await browser.newPage({ viewport: { width, height }, acceptDownloads: true });
  await page.addInitScript(
    ([key, profile]) => {
      if (localStorage.getItem(key) === null) localStorage.setItem(key, profile);
    },
    [`${KEY}teacherProfile`, JSON.stringify(PROFILE)] as const,
  );
  await page.goto(previewUrl() + '#/giao-an');
  await signIn(page);
  await page.getByRole('heading', { name: 'Cấu hình bài dạy' }).waitFor();
  return page;
}

const sheet = (p: Page) => p.getByRole('article', { name: 'Bản xem trước giáo án' });
/** The sheet's text, its formulas drawn. */
async function sheetText(p: Page): Promise<string> {
  await formulasDrawn(p);
  return sheet(p).innerText();
}
const activity = (p: Page, n: number) =>
  p.getByRole('region', {
    name: [
      'Hoạt động 1: Mở đầu',
      'Hoạt động 2: Hình thành kiến thức mới',
      'Hoạt động 3: Luyện tập',
      'Hoạt động 4: Vận dụng',
    ][n - 1],
  });
const toolbar = (p: Page) => p.getByRole('toolbar', { name: 'Thao tác tài liệu' });

/** Toán 12, Kết nối tri thức, chapter I, lesson 1, with GeoGebra and one competency. */
async function configure(p: Page) {
  await p.getByLabel('Lớp').selectOption({ label: 'Lớp 12' });
  await p.getByLabel('Bộ sách').selectOption({ label: 'Kết nối tri thức' });
  await p.getByLabel('Chương').selectOption({ index: 1 });
  await p.getByLabel('Bài học').selectOption({ label: LESSON });
  expect(await p.getByLabel('Số tiết').inputValue()).toBe('3');
  await p.getByText('1.1 Tra cứu thông tin').click();
  await p.getByText('GeoGebra').click();
}

/** Records the order in which the parts of the sheet come out done. */
async function watchParts(p: Page) {
  await p.evaluate(() => {
    const w = window as any;
    w.__done = [];
    const seen = new Set<string>();
    const check = () => {
      const parts: Array<[string, boolean]> = [
        ['overview', !!document.querySelector('.kx-a4 section .kx-h3 + .kx-field .kx-doc')],
        ...['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'].map(
          (k) =>
            [k, !!document.querySelector(`[aria-labelledby="activity-${k}"] table`)] as [
              string,
              boolean,
            ],
        ),
      ];
      for (const [name, done] of parts) {
        if (done && !seen.has(name)) {
          seen.add(name);
          w.__done.push(name);
        }
      }
    };
    new MutationObserver(check).observe(document.body, { childList: true, subtree: true });
  });
}

async function generate(p: Page) {
  await p.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }).click();
  await activity(p, 4).locator('table').waitFor({ timeout: 20_000 });
}

describe('a teacher writes a plan', () => {
  test('configure, generate, edit with a formula, save, reload and reopen unchanged', async () => {
    const p = await openLessonPlan();
    await sheet(p).getByText('Chọn bài ở cột bên trái').waitFor();
    await configure(p);
    await p.screenshot({ path: shot('configured') });
    await watchParts(p);
    await p.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }).click();
    // While parts are written the panel is locked and the placeholders show.
    await activity(p, 2).and(p.locator('[aria-busy="true"]')).waitFor();
    expect(await p.getByLabel('Bài học').isDisabled()).toBe(true);
    await p.screenshot({ path: shot('generating') });
    await activity(p, 4).locator('table').waitFor({ timeout: 20_000 });
    expect(await p.evaluate(() => (window as any).__done)).toEqual([
      'overview',
      'mo_dau',
      'hinh_thanh',
      'luyen_tap',
      'van_dung',
    ]);
    await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();

    // Edit activity 1's objective: add a sentence and a formula through the prompt.
    await activity(p, 1).getByRole('button', { name: 'Sửa trực tiếp' }).click();
    const box = p.getByRole('textbox', { name: 'a) Mục tiêu' });
    await box.click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type(' Thầy cô bổ sung: xét hàm số ');
    p.once('dialog', (d) => void d.accept('y = x^3 - 3x'));
    await p.getByRole('button', { name: 'Chèn công thức' }).first().click();
    await box.locator('.kx-editor-math .katex').waitFor();
    await p.getByRole('button', { name: 'Xong' }).click();
    const objective = activity(p, 1).locator('.kx-doc').first();
    await objective.getByText('Thầy cô bổ sung: xét hàm số').waitFor();
    expect(await objective.locator('.kx-math annotation').textContent()).toBe('y = x^3 - 3x');

    await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
    await toolbar(p).getByText('Đã lưu nháp.').waitFor();
    const before = await sheetText(p);
    const [draft] = await p.evaluate(
      (key) => JSON.parse(localStorage.getItem(`${key}lessonPlanDrafts`) ?? '[]'),
      KEY,
    );
    expect(draft.title).toBe(`Giáo án ${LESSON}`);
    expect(draft.activities.mo_dau.edited).toBe(true);
    await p.screenshot({ path: shot('saved') });

    // A reload starts over at /giao-an; the draft's own address opens it unchanged.
    await p.reload();
    await sheet(p).getByText('Chọn bài ở cột bên trái').waitFor();
    await p.evaluate((id) => (location.hash = `#/giao-an/${id}`), draft.id);
    await activity(p, 4).locator('table').waitFor();
    expect(await sheetText(p)).toBe(before);
    expect(await p.getByLabel('Bài học').isDisabled()).toBe(true);
    expect(await toolbar(p).getByText('Có thay đổi chưa lưu').count()).toBe(0);
    expect(
      await activity(p, 1).locator('.kx-doc').first().locator('.kx-math annotation').textContent(),
    ).toBe('y = x^3 - 3x');
    await p.screenshot({ path: shot('reopened') });

    // The export downloads the Word document of the reopened plan.
    const exportButton = toolbar(p).getByRole('button', { name: 'Xuất & Mở trong Word (.docx)' });
    const [download] = await Promise.all([p.waitForEvent('download'), exportButton.click()]);
    expect(download.suggestedFilename()).toBe('KHBD_Toan12_Bai1.docx');
    await p.getByRole('status').filter({ hasText: 'Đã xuất KHBD_Toan12_Bai1.docx.' }).waitFor();
    const dir = mkdtempSync(join(tmpdir(), 'lesson-plan-download-'));
    try {
      const file = join(dir, download.suggestedFilename());
      await download.saveAs(file);
      checkLessonPlanDocx(file, dir);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    await p.screenshot({ path: shot('exported') });
  });
});

/**
 * The checks of the Word export on a downloaded plan: the A4 page and margins, the title
 * page, the house font in all four slots, formulas as equations; then LibreOffice prints it
 * with the plan's headings, the teacher's edit and no formula error mark.
 */
function checkLessonPlanDocx(file: string, dir: string) {
  const part = (name: string) => execFileSync('unzip', ['-p', file, name], { encoding: 'utf8' });
  const doc = part('word/document.xml');
  expect(doc).toMatch(/<w:pgSz w:w="11906" w:h="16838"/);
  expect(doc).toMatch(/<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701"/);
  expect(doc).toContain('<w:titlePg/>');
  expect(doc.match(/<m:oMath>/g)!.length).toBeGreaterThan(10);
  expect(part('word/styles.xml')).toMatch(
    /<w:rFonts w:ascii="Times New Roman" w:cs="Times New Roman" w:eastAsia="Times New Roman" w:hAnsi="Times New Roman"\/>/,
  );
  convertToPdf(dir, [file]);
  const text = execFileSync('pdftotext', [file.replace(/\.docx$/, '.pdf'), '-'], {
    encoding: 'utf8',
  });
  for (const heading of [
    'KẾ HOẠCH BÀI DẠY',
    'I. MỤC TIÊU',
    'II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU',
    'III. TIẾN TRÌNH DẠY HỌC',
    'Hoạt động 4: Vận dụng',
    'Thầy cô bổ sung: xét hàm số',
  ]) {
    expect(text, heading).toContain(heading);
  }
  expect(text).not.toContain('¿');
  expect(text).not.toContain('x^3');
}

describe('opening the editors of an activity', () => {
  test('the click shows the editor of the field in sight with its caret, the others follow, a field clicked first gets its editor there, and "Xong" keeps all', async () => {
    const p = await openLessonPlan();
    await configure(p);
    await generate(p);
    const section = activity(p, 2);
    const edit = section.getByRole('button', { name: 'Sửa trực tiếp' });
    await edit.scrollIntoViewIfNeeded();
    // Opened and cancelled once: the editor's code is at hand, as it is once fetched ahead.
    await edit.click();
    await section.getByRole('button', { name: 'Hủy sửa' }).click();
    await expect.poll(() => edit.isEnabled()).toBe(true);
    // What the click's own update put on the page: one editor, the focus in it.
    const atClick = () =>
      p.evaluate(async () => {
        const el = document.querySelector('[aria-labelledby="activity-hinh_thanh"]')!;
        const button = [...el.querySelectorAll('button')].find(
          (b) => b.textContent === 'Sửa trực tiếp',
        )!;
        // The activity's head at the top of the window, as a teacher reaching it scrolls.
        button.scrollIntoView({ block: 'start' });
        button.click();
        // React renders the click's update in a microtask queued by the click, in its task.
        await new Promise<void>((resolve) => queueMicrotask(resolve));
        const editors = el.querySelectorAll('[contenteditable="true"]');
        const focused = document.activeElement as HTMLElement;
        return {
          editors: [...editors].map((e) => e.getAttribute('aria-label')),
          focused: focused.isContentEditable ? focused.getAttribute('aria-label') : null,
          atStart: document.getSelection()!.anchorOffset === 0,
          waiting: el.querySelectorAll('[data-editor-waiting]').length,
        };
      });
    expect(await atClick()).toEqual({
      editors: ['a) Mục tiêu'],
      focused: 'a) Mục tiêu',
      atStart: true,
      waiting: 10,
    });
    // The others follow, each in a task of its own.
    await p.waitForFunction(
      () =>
        document.querySelectorAll(
          '[aria-labelledby="activity-hinh_thanh"] [contenteditable="true"]',
        ).length === 11,
    );
    expect(await section.locator('[data-editor-waiting]').count()).toBe(0);
    await p.keyboard.type('Mở đầu: ');
    await section.getByRole('button', { name: 'Hủy sửa' }).click();

    // Opened again, a field clicked before its editor is built gets it at once (in the
    // click's task), the caret where it was clicked: near the end of its text.
    await atClick();
    const clicked = await p.evaluate(async () => {
      const el = document.querySelector('[aria-labelledby="activity-hinh_thanh"]')!;
      const cell = [...el.querySelectorAll('td [data-editor-waiting]')].at(-1)!;
      cell.scrollIntoView({ block: 'center' });
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      let last: Node | null = null;
      for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.textContent!.trim()) last = n;
      const range = document.createRange();
      range.selectNodeContents(last!);
      const end = [...range.getClientRects()].at(-1)!;
      const at = { clientX: end.right - 1, clientY: end.top + end.height / 2, bubbles: true };
      cell.dispatchEvent(new MouseEvent('click', at));
      await new Promise<void>((resolve) => queueMicrotask(resolve));
      const focused = document.activeElement as HTMLElement;
      return {
        label: focused.isContentEditable ? focused.getAttribute('aria-label') : null,
        inCell: !!focused.closest('td'),
        text: last!.textContent!,
        caretIn: document.getSelection()!.anchorNode?.textContent ?? null,
        offset: document.getSelection()!.anchorOffset,
      };
    });
    expect(clicked.label).toMatch(/Dự kiến sản phẩm/);
    expect(clicked.inCell).toBe(true);
    expect(clicked.caretIn).toBe(clicked.text);
    // Near its end: the editor's text is a little narrower than the view's, and may wrap
    // a word earlier.
    expect(clicked.offset).toBeGreaterThan(clicked.text.length / 2);
    await p.keyboard.type(' Cuối ô.');
    const box = section.getByRole('textbox', { name: clicked.label! });
    expect(await box.innerText()).toContain('Cuối ô.');
    await p.waitForFunction(
      () =>
        document.querySelectorAll(
          '[aria-labelledby="activity-hinh_thanh"] [contenteditable="true"]',
        ).length === 11,
    );
    await p.screenshot({ path: shot('editors-opened') });
    await section.getByRole('button', { name: 'Xong' }).click();
    await section.getByText('Cuối ô.').waitFor();
    expect(await section.getByText('Mở đầu: ').count()).toBe(0);
    await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  });
});

describe('the A4 sheet', () => {
  test('at 100 %: page width and margins in CSS pixels, and Liberation Serif in use', async () => {
    const p = await openLessonPlan(1920, 1080);
    await configure(p);
    await generate(p);
    expect(await p.locator('.kx-zoom__frame').getAttribute('data-scale')).toBe('1');
    const box = await sheet(p).evaluate((el) => {
      const s = getComputedStyle(el);
      return {
        width: el.getBoundingClientRect().width,
        minHeight: s.minHeight,
        padding: [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft],
        fontSize: s.fontSize,
        lineHeight: s.lineHeight,
        fontFamily: s.fontFamily,
      };
    });
    const mm = (n: number) => (n * 96) / 25.4;
    expect(box.width).toBeCloseTo(mm(210), 1);
    expect(parseFloat(box.minHeight)).toBeCloseTo(mm(297), 1);
    expect(box.padding.map(parseFloat)).toEqual(
      [20, 15, 20, 30].map((n) => expect.closeTo(mm(n), 1)),
    );
    expect(parseFloat(box.fontSize)).toBeCloseTo((13 * 96) / 72, 1);
    expect(parseFloat(box.lineHeight)).toBeCloseTo((13 * 96 * 1.4) / 72, 1);
    expect(box.fontFamily).toBe('"Times New Roman", Times, serif');

    // The fonts the browser really draws with, for body text, bold headings and italics.
    const cdp = await p.context().newCDPSession(p);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const used: Record<string, string[]> = {};
    for (const selector of [
      '.kx-a4-agency p',
      '.kx-a4-teacher p',
      '.kx-a4 .kx-h2',
      '.kx-a4-date',
      '.kx-table td .kx-doc p',
    ]) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      expect(fonts.length).toBeGreaterThan(0);
      for (const f of fonts) {
        expect(f.familyName).toBe('Liberation Serif');
        expect(f.isCustomFont).toBe(false);
      }
      used[selector] = fonts.map((f) => `${f.postScriptName} (${f.glyphCount} glyphs)`);
    }
    console.log('platform fonts of the A4 sheet:', JSON.stringify(used));

    await sheet(p).screenshot({ path: shot('a4-100') });
    await p.screenshot({ path: shot('page-1920') });
  });

  test('printing shows the sheet alone, without buttons, placeholders or edit bars', async () => {
    const p = await openLessonPlan(1280, 900);
    await configure(p);
    await generate(p);
    await activity(p, 2).getByRole('button', { name: 'Sửa trực tiếp' }).click();
    await p.getByRole('button', { name: 'Xong' }).waitFor();
    await p.emulateMedia({ media: 'print' });
    for (const name of [
      'Sửa trực tiếp',
      'Tạo lại riêng hoạt động này',
      'Xong',
      'Hủy sửa',
      'Lưu nháp',
    ]) {
      const buttons = p.getByRole('button', { name, exact: true });
      for (const b of await buttons.all()) expect(await b.isVisible()).toBe(false);
    }
    expect(await p.getByRole('complementary', { name: 'Thanh bên' }).isVisible()).toBe(false);
    expect(await p.getByRole('region', { name: 'Cấu hình giáo án' }).isVisible()).toBe(false);
    expect(await sheet(p).isVisible()).toBe(true);
    expect(
      await p.locator('.kx-zoom__content').evaluate((el) => getComputedStyle(el).transform),
    ).toBe('none');
    await p.screenshot({ path: shot('print'), fullPage: true });
    await p.emulateMedia({ media: 'screen' });
  });
});

describe('zoom and focus mode', () => {
  test('fit, steps of 10 and back to fit; the sheet is drawn at the scale', async () => {
    const p = await openLessonPlan(1280, 800);
    const label = toolbar(p).getByRole('button', { name: /Vừa cột|%$/ });
    const frame = p.locator('.kx-zoom__frame');
    const scale = async () => Number(await frame.getAttribute('data-scale'));
    const fit = await scale();
    // 1280 − 264 sidebar − 384 panel − 48 padding − scrollbar, over 210 mm.
    expect(fit).toBeGreaterThan(0.6);
    expect(fit).toBeLessThan(0.8);
    const width = async () => (await sheet(p).boundingBox())!.width;
    expect(await width()).toBeCloseTo(793.7 * fit, 0);
    expect(await label.textContent()).toBe('Vừa cột');

    const zoomIn = toolbar(p).getByRole('button', { name: 'Phóng to', exact: true });
    const zoomOut = toolbar(p).getByRole('button', { name: 'Thu nhỏ', exact: true });
    await zoomIn.click();
    const first = Math.floor(fit * 10 + 1e-9) * 10 + 10;
    expect(await label.textContent()).toBe(`${first}%`);
    await zoomIn.click();
    expect(await label.textContent()).toBe(`${first + 10}%`);
    expect(await scale()).toBe((first + 10) / 100);
    expect(await width()).toBeCloseTo(793.7 * ((first + 10) / 100), 0);
    // Wider than the column: the scroll area scrolls sideways.
    if (first + 10 > fit * 100) {
      const scrolls = await p
        .locator('.kx-lp-scroll')
        .evaluate((el) => el.scrollWidth > el.clientWidth);
      expect(scrolls).toBe(true);
    }
    await label.click();
    expect(await label.textContent()).toBe('Vừa cột');
    expect(await scale()).toBe(fit);
    while (await zoomOut.isEnabled()) await zoomOut.click();
    expect(await label.textContent()).toBe('50%');
    await p.screenshot({ path: shot('zoom-50') });
  });

  test('focus mode hides the sidebar, strip and panel; Escape ends it, but not while a dialog is open', async () => {
    const p = await openLessonPlan(1280, 800);
    await configure(p);
    await generate(p);
    const fitBefore = Number(await p.locator('.kx-zoom__frame').getAttribute('data-scale'));
    const toggle = toolbar(p).getByRole('button', { name: 'Phóng to vùng xem' });
    await toggle.click();
    expect(await toggle.getAttribute('aria-pressed')).toBe('true');
    expect(await toggle.getAttribute('title')).toBe('Thu về (Esc)');
    await p.getByRole('complementary', { name: 'Thanh bên' }).waitFor({ state: 'detached' });
    expect(await p.getByRole('list', { name: 'Chuẩn áp dụng' }).count()).toBe(0);
    expect(await p.getByRole('region', { name: 'Cấu hình giáo án' }).count()).toBe(0);
    const column = await p.locator('.kx-lp-preview-col').boundingBox();
    expect(column!.width).toBe(1280);
    // The wider column fits the page again.
    await p.waitForFunction(
      (before) =>
        Number(document.querySelector('.kx-zoom__frame')!.getAttribute('data-scale')) > before,
      fitBefore,
    );
    await p.screenshot({ path: shot('focus') });

    // A confirmation takes Escape for itself.
    // Activity 1 edited by hand (even unchanged), so regenerating it asks first.
    await activity(p, 1).getByRole('button', { name: 'Sửa trực tiếp' }).click();
    await p.getByRole('button', { name: 'Xong' }).click();
    await activity(p, 1).getByRole('button', { name: 'Tạo lại riêng hoạt động này' }).click();
    const dialog = p.getByRole('alertdialog', { name: 'Tạo lại hoạt động đã sửa?' });
    await dialog.waitFor();
    await p.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await toggle.getAttribute('aria-pressed')).toBe('true');
    await p.keyboard.press('Escape');
    await p.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
    expect(await toggle.getAttribute('aria-pressed')).toBe('false');
    await p.getByRole('region', { name: 'Cấu hình giáo án' }).waitFor();
    await p.getByRole('list', { name: 'Chuẩn áp dụng' }).waitFor();
  });
});

describe('leaving while a part is written', () => {
  test('the interrupted parts come back failed with "Thử lại", the finished ones stay', async () => {
    const p = await openLessonPlan();
    await configure(p);
    await p.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }).click();
    await activity(p, 1).locator('table').waitFor();
    await p.getByRole('link', { name: 'Lịch sử đã tạo' }).click();
    await p.getByRole('heading', { name: 'Lịch sử tài liệu' }).waitFor();
    await p.getByRole('link', { name: 'Soạn giáo án CV 5512' }).click();
    await activity(p, 4).getByRole('alert').waitFor();
    expect(await activity(p, 1).locator('table').count()).toBe(1);
    for (const n of [3, 4]) {
      expect(await activity(p, n).getByRole('alert').innerText()).toContain(
        'Không soạn được hoạt động này.',
      );
    }
    const reason = await toolbar(p)
      .getByRole('button', { name: 'Xuất & Mở trong Word (.docx)' })
      .getAttribute('title');
    expect(reason).toBe('Còn phần chưa soạn được — bấm Thử lại.');
    await activity(p, 2).scrollIntoViewIfNeeded();
    await p.screenshot({ path: shot('left-and-back') });
    await activity(p, 4).getByRole('button', { name: 'Thử lại' }).click();
    await activity(p, 4).locator('table').waitFor();
  });
});

describe('typing speed', () => {
  test('an open editor on a full plan handles each keystroke in under 16 ms (median of 50)', async () => {
    const p = await openLessonPlan();
    await configure(p);
    await generate(p);
    await activity(p, 2).getByRole('button', { name: 'Sửa trực tiếp' }).click();
    const box = p.getByRole('textbox', { name: 'b) Nội dung' });
    await box.click();
    await p.keyboard.press('Control+End');
    // From the key press (its first listener) until the typed character is in the editor's
    // document and laid out: the input event, then ProseMirror's DOM observer, its dispatch
    // and what that queued, each a microtask; a forced layout last. Painting is left out:
    // headless software compositing makes the time to the next paint a measure of the
    // machine rather than of the page.
    await p.evaluate(() => {
      const w = window as any;
      w.__keys = [];
      let start = -1;
      window.addEventListener('keydown', () => (start = performance.now()), true);
      window.addEventListener(
        'input',
        () => {
          const from = start;
          if (from < 0) return;
          start = -1;
          queueMicrotask(() =>
            queueMicrotask(() =>
              queueMicrotask(() => {
                void document.body.offsetHeight;
                w.__keys.push(performance.measure('keystroke', { start: from }).duration);
              }),
            ),
          );
        },
        true,
      );
    });
    // Real key presses (keydown, keypress, input) need ASCII keys.
    const text = ' Hoc sinh lap bang bien thien va nhan xet dau dao ham';
    for (const ch of text.slice(0, 50)) {
      await p.keyboard.press(ch === ' ' ? 'Space' : ch);
      await p.waitForTimeout(20);
    }
    const times: number[] = await p.evaluate(() => (window as any).__keys);
    console.log('keystrokes (ms):', times.map((t) => t.toFixed(1)).join(' '));
    expect(times).toHaveLength(50);
    const sorted = [...times].sort((a, b) => a - b);
    const median = (sorted[24] + sorted[25]) / 2;
    console.log(
      `keystroke in an open editor on a full plan: median ${median.toFixed(2)} ms, max ${sorted[49].toFixed(2)} ms over 50`,
    );
    expect(median).toBeLessThan(16);
    expect(await box.innerText()).toContain(text.slice(0, 50));
  });
});
