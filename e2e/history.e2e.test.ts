// The start page in a real browser: the sample rows of a fresh account, drafts of both kinds
// on top once saved, the filter and the search, and opening a draft from its row.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn } from './sign-in';

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

/** The start page of the demo teacher (signed in, with a profile) with the given stored keys. */
async function startPage(seed: Record<string, unknown> = {}): Promise<Page> {
  const page = await openSignedIn(browser, previewUrl() + '#/kho-hoc-lieu');
  await page.evaluate(
    ({ prefix, values }) => {
      for (const [key, value] of Object.entries(values)) {
        localStorage.setItem(prefix + key, JSON.stringify(value));
      }
    },
    { prefix: `mentaro:acct:${DEMO_USER_ID}:`, values: seed },
  );
  await page.evaluate(() => (location.hash = '#/'));
  await page.reload();
  await page.getByRole('table', { name: 'Tài liệu đã tạo' }).waitFor();
  return page;
}

/** Title and day of each row, with the link's address when the title is a link. */
function rows(page: Page): Promise<string[]> {
  return page
    .getByRole('table', { name: 'Tài liệu đã tạo' })
    .locator('tbody tr')
    .evaluateAll((trs) =>
      trs.map((tr) => {
        const cells = [...tr.querySelectorAll('td')];
        const link = cells[0].querySelector('a');
        const day = cells[3].textContent;
        return `${cells[0].textContent} | ${day}${link ? ` → ${link.getAttribute('href')}` : ''}`;
      }),
    );
}

const SAMPLES = [
  'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị | 14/11/2026',
  'Đề kiểm tra 15 phút – Vectơ trong không gian | 12/11/2026',
  'Giáo án Bài 3 – Đường tiệm cận của đồ thị hàm số | 10/11/2026',
  'Đề kiểm tra giữa kỳ I – Toán 12 | 08/11/2026',
  'Giáo án Bài 2 – Giá trị lớn nhất và giá trị nhỏ nhất | 05/11/2026',
  'Giáo án Bài 1 – Tính đơn điệu và cực trị của hàm số | 03/11/2026',
];

test('a fresh account sees the six sample rows, newest first, none of them a link', async () => {
  const page = await startPage();
  expect(await rows(page)).toEqual(SAMPLES);
  await page.screenshot({ path: '/tmp/history-samples.png', fullPage: true });

  await page.getByLabel('Tìm theo tên').fill('TOAN');
  expect(await rows(page)).toEqual(['Đề kiểm tra giữa kỳ I – Toán 12 | 08/11/2026']);
  const lessonPlans = page.getByRole('button', { name: 'Giáo án', exact: true });
  await lessonPlans.click();
  await page.getByText('Không có tài liệu nào khớp.').waitFor();
  expect(await lessonPlans.getAttribute('aria-pressed')).toBe('true');
  await page.mouse.move(0, 0);
  await page.waitForTimeout(300); // the filter's colour transition
  await page.screenshot({ path: '/tmp/history-no-match.png' });
  await page.getByRole('button', { name: 'Xóa bộ lọc' }).click();
  expect(await rows(page)).toEqual(SAMPLES);
  await page.close();
});

const LESSON_PLAN_DRAFT = {
  id: 'lp-e2e',
  title: 'Giáo án Tính đơn điệu và cực trị của hàm số',
  createdAt: '2026-11-01T00:00:00.000Z',
  updatedAt: '2026-12-01T02:00:00.000Z',
  config: {},
  request: {
    subject: 'Toan',
    grade: 12,
    bookSeries: 'KNTT',
    lesson: { id: 'KNTT-T12-C1-B-1', title: 'Tính đơn điệu và cực trị của hàm số' },
  },
  overview: null,
  activities: {},
};

const EXAM_DRAFT = {
  id: 'ex-e2e',
  title: 'Ma trận Giữa kỳ I – Toán 12',
  createdAt: '2026-11-01T00:00:00.000Z',
  updatedAt: '2026-12-02T02:00:00.000Z',
  setup: { examType: 'giua-ky-1', duration: 90, grade: 12, bookSeries: 'KNTT', subject: 'Toan' },
  structureInput: {
    p1: { questions: '12', points: '3' },
    p2: { questions: '4', points: '4' },
    p3: { questions: '6', points: '3' },
  },
  ratioInput: { biet: '40', hieu: '30', van_dung: '30' },
  selected: ['KNTT-T12-C1-B-1'],
  cells: {
    'KNTT-T12-C1-B-1': {
      p1: { biet: 2, hieu: 0, van_dung: 0 },
      p2: { biet: 0, hieu: 0, van_dung: 0 },
      p3: { biet: 0, hieu: 0, van_dung: 0 },
    },
  },
  step: 1,
  locked: false,
  questions: {},
};

test('stored drafts of both kinds are on top and open from their rows; damaged ones do not blank the page', async () => {
  const page = await startPage({
    lessonPlanDrafts: [
      LESSON_PLAN_DRAFT,
      {
        ...LESSON_PLAN_DRAFT,
        id: 'lp-hong',
        title: 'Giáo án hỏng',
        updatedAt: 'hôm qua',
        request: { lesson: {}, grade: '12', subject: { x: 1 } },
      },
    ],
    examDrafts: [
      EXAM_DRAFT,
      { ...EXAM_DRAFT, id: 'ex-khong-lop', setup: { ...EXAM_DRAFT.setup, grade: null } },
    ],
  });
  expect(await rows(page)).toEqual([
    'Ma trận Giữa kỳ I – Toán 12 | 02/12/2026 → #/de-kiem-tra/ex-e2e',
    'Giáo án Tính đơn điệu và cực trị của hàm số | 01/12/2026 → #/giao-an/lp-e2e',
    ...SAMPLES,
    'Giáo án hỏng |  → #/giao-an/lp-hong',
  ]);
  await page.screenshot({ path: '/tmp/history-drafts.png', fullPage: true });

  await page.getByRole('link', { name: 'Giáo án Tính đơn điệu và cực trị của hàm số' }).click();
  await page.waitForFunction(() => location.hash === '#/giao-an/lp-e2e');
  await page.getByRole('link', { name: 'Lịch sử đã tạo' }).click();
  await page.getByRole('table', { name: 'Tài liệu đã tạo' }).waitFor();
  await page.getByRole('link', { name: 'Ma trận Giữa kỳ I – Toán 12' }).click();
  await page.waitForFunction(() => location.hash === '#/de-kiem-tra/ex-e2e');
  await page.close();
});
