// A teacher's round trips through the start page, for lesson plans and exams alike: drafts
// saved on their pages are listed on top; opening one while another of its kind is unsaved
// asks first, and each of the three answers does what it says, including a save that fails
// because the browser's storage is full. Back and Forward ask the same way and leave every
// entry of the history as it was, however the entries were made: by the page's links, before
// a reload, as the first entry, or by typed addresses.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, previewUrl } from './browser';
import { fillStorage, storedDraftIds } from './browser-storage';
import { DEMO_USER_ID, openSignedIn } from './sign-in';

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
const EXAM_1 = 'Ma trận Giữa kỳ I – Toán 12';
const EXAM_2 = 'Ma trận Cuối kỳ I – Toán 12';
const SAMPLE_TOP = 'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị';

const toolbar = (p: Page) => p.getByRole('toolbar', { name: 'Thao tác tài liệu' });
const table = (p: Page) => p.getByRole('table', { name: 'Tài liệu đã tạo' });
const dialog = (p: Page) => p.getByRole('dialog');
const hash = (p: Page) => p.evaluate(() => location.hash);
const toHistory = async (p: Page) => {
  await p.getByRole('link', { name: 'Lịch sử đã tạo' }).click();
  await table(p).waitFor();
};
const titles = (p: Page) => table(p).locator('tbody tr td:first-child').allTextContents();
const stored = (p: Page, key: string, id: string) =>
  p.evaluate(
    ([k, i]) =>
      JSON.stringify(
        (JSON.parse(localStorage.getItem(k) ?? '[]') as { id: string }[]).find((d) => d.id === i),
      ),
    [`mentaro:acct:${DEMO_USER_ID}:${key}`, id],
  );
const saveDraft = async (p: Page) => {
  await toolbar(p).getByRole('button', { name: 'Lưu nháp' }).click();
  await toolbar(p).getByText('Đã lưu nháp.').waitFor();
};

// Lesson plans.
const lastActivity = (p: Page) => p.getByRole('region', { name: 'Hoạt động 4: Vận dụng' });
const firstActivity = (p: Page) => p.getByRole('region', { name: 'Hoạt động 1: Mở đầu' });
const lessonShown = (p: Page) => p.getByLabel('Bài học').locator('option:checked').textContent();

async function writePlan(p: Page, lesson: string) {
  await p.getByLabel('Lớp').selectOption({ label: 'Lớp 12' });
  await p.getByLabel('Bộ sách').selectOption({ label: 'Kết nối tri thức' });
  await p.getByLabel('Chương').selectOption({ index: 1 });
  await p.getByLabel('Bài học').selectOption({ label: lesson });
  await p.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }).click();
  await lastActivity(p).locator('table').waitFor({ timeout: 30_000 });
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
}

async function restartPlan(p: Page) {
  await p.getByRole('button', { name: 'Soạn lại từ đầu' }).click();
  const restart = p.getByRole('alertdialog');
  if (await restart.isVisible()) await restart.getByRole('button', { name: 'Soạn lại' }).click();
}

/** Types at the end of the first activity's objectives, in its open editor. */
async function typeInObjectives(p: Page, text: string) {
  await firstActivity(p).getByRole('button', { name: 'Sửa trực tiếp' }).click();
  await p.getByRole('textbox', { name: 'a) Mục tiêu' }).click();
  await p.keyboard.press('Control+End');
  await p.keyboard.type(text);
}

// Exams.
const footer = (p: Page) => p.getByRole('status', { name: 'Kiểm tra ma trận' });
const toExamPage = async (p: Page) => {
  await p.getByRole('link', { name: 'Ma trận & đề CV 7991' }).click();
  await p.getByRole('heading', { name: 'Ma trận & đề kiểm tra' }).waitFor();
};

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

/** What differs between the two kinds of document, for the flows they share. */
interface Kind {
  name: string;
  /** The authoring page's address, without a draft. */
  path: string;
  heading: string;
  /** The guard's dialog title, the text it says is replaced, and the kind's document word. */
  question: string;
  replaced: string;
  docWord: string;
  storageKey: string;
  /** The titles of the two documents the flows use. */
  titles: [string, string];
  /** Writes document `n` (0 or 1) on a page that shows nothing yet, not saved. */
  write(p: Page, n: 0 | 1): Promise<void>;
  /** From a document's page, the page of a new one. */
  startNew(p: Page): Promise<void>;
  /** Waits until the page shows document `n`, as its draft was opened. */
  shows(p: Page, n: 0 | 1): Promise<void>;
  /** Changes the document shown; gives what of it says that the change is there. */
  change(p: Page): Promise<string>;
  /** Whether the document shown has the change `mark`. */
  has(p: Page, mark: string): Promise<boolean>;
}

let typed = 0;
const PLAN: Kind = {
  name: 'lesson plan',
  path: 'giao-an',
  heading: 'Cấu hình bài dạy',
  question: 'Giáo án đang soạn chưa được lưu',
  replaced: 'giáo án đang soạn',
  docWord: 'giáo án',
  storageKey: 'lessonPlanDrafts',
  titles: [PLAN_1, PLAN_2],
  write: (p, n) => writePlan(p, [LESSON_1, LESSON_2][n]),
  startNew: restartPlan,
  shows: async (p, n) => {
    await p.getByLabel('Bài học').and(p.locator(':disabled')).waitFor();
    await expect.poll(() => lessonShown(p)).toBe([LESSON_1, LESSON_2][n]);
    await lastActivity(p).locator('table').waitFor();
  },
  // Typed in an open editor, as a teacher leaves a field when called away.
  change: async (p) => {
    const text = ` Gõ dở lần ${++typed}.`;
    await typeInObjectives(p, text);
    return text.trim();
  },
  has: async (p, mark) => ((await firstActivity(p).textContent()) ?? '').includes(mark),
};

const EXAM_KINDS = ['Giữa kỳ I', 'Cuối kỳ I'];
const EXAM: Kind = {
  name: 'exam',
  path: 'de-kiem-tra',
  heading: 'Ma trận & đề kiểm tra',
  question: 'Ma trận đề đang làm chưa được lưu',
  replaced: 'ma trận đề đang làm',
  docWord: 'đề kiểm tra',
  storageKey: 'examDrafts',
  titles: [EXAM_1, EXAM_2],
  write: (p, n) => buildExam(p, EXAM_KINDS[n]),
  // Through the start page: the exam page keeps a saved exam it still shows.
  startNew: async (p) => {
    await toHistory(p);
    await toExamPage(p);
  },
  shows: async (p, n) => {
    await p
      .getByLabel('Loại bài kiểm tra')
      .locator('option:checked', { hasText: EXAM_KINDS[n] })
      .waitFor({ state: 'attached' });
    await footer(p).waitFor();
  },
  change: async (p) => {
    await changeMatrix(p);
    return (await footer(p).textContent()) ?? '';
  },
  has: async (p, mark) => (await footer(p).textContent()) === mark,
};

/** The teacher signed in on the kind's page; the page's errors are collected. */
async function openKind(kind: Kind): Promise<{ p: Page; errors: string[] }> {
  const p = await openSignedIn(browser, `${previewUrl()}#/${kind.path}`);
  await p.setViewportSize({ width: 1440, height: 900 });
  const errors: string[] = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.getByRole('heading', { name: kind.heading }).waitFor();
  return { p, errors };
}

/** Both documents written and saved, in turn; their ids in their order. */
async function saveBoth(p: Page, kind: Kind): Promise<[string, string]> {
  for (const n of [0, 1] as const) {
    if (n === 1) await kind.startNew(p);
    await kind.write(p, n);
    await saveDraft(p);
  }
  const [second, first] = await storedDraftIds(p, kind.storageKey);
  return [first, second];
}

/** The dialog asks about opening document `title` of the kind. */
async function asks(p: Page, kind: Kind, title: string) {
  await dialog(p).getByRole('heading', { name: kind.question }).waitFor();
  expect(await dialog(p).textContent()).toContain(
    `Mở “${title}” sẽ thay ${kind.replaced}. Lưu lại trước khi mở?`,
  );
  expect(await dialog(p).getByRole('button').allTextContents()).toEqual([
    'Hủy',
    'Bỏ thay đổi',
    'Lưu rồi mở',
  ]);
}

test.each<[string, Kind, (p: Page) => Promise<string[]>]>([
  [
    'lesson plans (an exam saved too)',
    PLAN,
    async (p) => {
      // An exam, saved, is listed with the plan.
      await toExamPage(p);
      await buildExam(p, EXAM_KINDS[0]);
      await saveDraft(p);
      const [exam] = await storedDraftIds(p, 'examDrafts');
      await toHistory(p);
      expect(await p.getByRole('link', { name: EXAM_1 }).getAttribute('href')).toBe(
        `#/de-kiem-tra/${exam}`,
      );
      return [EXAM_1, PLAN_1, SAMPLE_TOP];
    },
  ],
  ['exams', EXAM, async () => [EXAM_1, SAMPLE_TOP]],
])(
  '%s: drafts saved on their pages are on top; the guard asks before replacing unsaved work',
  async (_, kind, listed) => {
    const { p, errors } = await openKind(kind);
    const [title1, title2] = kind.titles;
    const at = (id: string) =>
      p.waitForFunction((h) => location.hash === h, `#/${kind.path}/${id}`);

    // Document 1, saved, is listed on top.
    await kind.write(p, 0);
    await saveDraft(p);
    const [doc1] = await storedDraftIds(p, kind.storageKey);
    const mark1 = await kind.change(p);
    await saveDraft(p);
    const expected = await listed(p);
    await toHistory(p);
    expect((await titles(p)).slice(0, expected.length)).toEqual(expected);
    expect(await p.getByRole('link', { name: title1 }).getAttribute('href')).toBe(
      `#/${kind.path}/${doc1}`,
    );
    await p.screenshot({ path: `/tmp/history-guard-${kind.path}-1-listed.png` });

    // Document 2 is written but not saved.
    await p.getByRole('link', { name: title1 }).click();
    await at(doc1);
    await kind.shows(p, 0);
    await kind.startNew(p);
    await kind.write(p, 1);
    await toHistory(p);

    // "Hủy": nothing happens.
    await p.getByRole('link', { name: title1 }).click();
    await asks(p, kind, title1);
    await p.screenshot({ path: `/tmp/history-guard-${kind.path}-2-dialog.png` });
    await dialog(p).getByRole('button', { name: 'Hủy' }).click();
    await dialog(p).waitFor({ state: 'detached' });
    expect(await hash(p)).toBe('#/');

    // "Lưu rồi mở" with the storage full: the teacher stays, with the message.
    await p.getByRole('link', { name: title1 }).click();
    const makeRoom = await fillStorage(p);
    await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
    await dialog(p)
      .getByText(
        `Không lưu được ${kind.docWord}. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.`,
      )
      .waitFor();
    expect(await hash(p)).toBe('#/');
    expect(await storedDraftIds(p, kind.storageKey)).toEqual([doc1]);
    await p.screenshot({ path: `/tmp/history-guard-${kind.path}-3-save-failed.png` });

    // Room again: the second press saves document 2 and opens document 1.
    await makeRoom();
    await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
    await at(doc1);
    await kind.shows(p, 0);
    const [doc2] = await storedDraftIds(p, kind.storageKey);
    expect(await storedDraftIds(p, kind.storageKey)).toEqual([doc2, doc1]);

    // "Bỏ thay đổi": document 1 is changed, then left for document 2 without saving.
    const dropped = await kind.change(p);
    await toHistory(p);
    expect((await titles(p)).slice(0, expected.length + 1)).toEqual([title2, ...expected]);
    await p.getByRole('link', { name: title2 }).click();
    await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
    await at(doc2);
    await kind.shows(p, 1);

    // Document 1 reopens as it was saved, without the dropped change.
    await toHistory(p);
    await p.getByRole('link', { name: title1 }).click();
    await at(doc1);
    await kind.shows(p, 0);
    await expect.poll(() => kind.has(p, mark1)).toBe(true);
    expect(await kind.has(p, dropped)).toBe(false);
    expect(errors).toEqual([]);
    await p.close();
  },
  120_000,
);

/** How the entries start page, document 1, start page, document 2 were made. */
type Made = 'by links' | 'by links, then a reload' | 'with document 1 first' | 'by typed addresses';

/**
 * The teacher on document 2 of two saved documents, the history holding document 1, the start
 * page and document 2 as its last entries, made as `made` says.
 */
async function fourEntries(kind: Kind, made: Made) {
  const { p, errors } = await openKind(kind);
  const [doc1, doc2] = await saveBoth(p, kind);
  const address = (id: string | null) => `${previewUrl()}#/${id ? `${kind.path}/${id}` : ''}`;
  if (made === 'with document 1 first') {
    // The page loaded anew at document 1: the router did not make that entry.
    await p.goto('about:blank');
    await p.goto(address(doc1));
    await kind.shows(p, 0);
    await toHistory(p);
  } else if (made === 'by typed addresses') {
    for (const [id, n] of [
      [null, 0],
      [doc1, 0],
      [null, 0],
      [doc2, 1],
    ] as const) {
      await p.goto(address(id));
      if (id) await kind.shows(p, n);
      else await table(p).waitFor();
    }
  } else {
    await toHistory(p);
    await p.getByRole('link', { name: kind.titles[0] }).click();
    await kind.shows(p, 0);
    await toHistory(p);
  }
  if (made !== 'by typed addresses') {
    await p.getByRole('link', { name: kind.titles[1] }).click();
    await kind.shows(p, 1);
  }
  if (made === 'by links, then a reload') {
    await p.reload();
    await kind.shows(p, 1);
  }
  expect(await hash(p)).toBe(`#/${kind.path}/${doc2}`);
  return { p, errors, doc1, doc2 };
}

test.each(
  (
    [
      [PLAN, 'by links'],
      [PLAN, 'by links, then a reload'],
      [PLAN, 'with document 1 first'],
      [PLAN, 'by typed addresses'],
      [EXAM, 'by links'],
      [EXAM, 'by links, then a reload'],
    ] as [Kind, Made][]
  ).map(([kind, made]) => [kind.name, made, kind] as const),
)(
  '%s, entries made %s: "Hủy" on the question Back or Forward raised leaves every entry as it was',
  async (_, made, kind) => {
    const { p, errors, doc1, doc2 } = await fourEntries(kind, made);
    const [title1, title2] = kind.titles;
    const entries = await p.evaluate(() => history.length);
    const shows = async (id: string, n: 0 | 1) => {
      await p.waitForFunction((h) => location.hash === h, `#/${kind.path}/${id}`);
      await kind.shows(p, n);
      expect(await dialog(p).count()).toBe(0);
    };
    const startPage = async () => {
      await table(p).waitFor();
      expect(await hash(p)).toBe('#/');
    };
    /** The move asks about `title`, with the address already back on the start page. */
    const moveAsks = async (move: () => Promise<unknown>, title: string) => {
      await move();
      await asks(p, kind, title);
      expect(await hash(p)).toBe('#/');
    };
    const cancel = async () => {
      await dialog(p).getByRole('button', { name: 'Hủy' }).click();
      await dialog(p).waitFor({ state: 'detached' });
      await startPage();
    };
    const back = () => p.goBack();
    const forward = () => p.goForward();
    const slug = `${kind.path}-${made.replace(/\W+/g, '-')}`;

    // Document 2 changed; Back, Back: the question about document 1; "Hủy" stays on the
    // start page, and document 1's entry is still there: Back asks again.
    const mark2 = await kind.change(p);
    await back();
    await startPage();
    await moveAsks(back, title1);
    await p.screenshot({ path: `/tmp/history-guard-${slug}-back.png` });
    await cancel();
    await moveAsks(back, title1);
    await cancel();

    // Forward leads to document 2 as it was left, asking nothing.
    await forward();
    await shows(doc2, 1);
    await expect.poll(() => kind.has(p, mark2)).toBe(true);

    // Back, Back, "Bỏ thay đổi": document 1 opens in its own entry.
    await back();
    await startPage();
    await moveAsks(back, title1);
    await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
    await shows(doc1, 0);

    // Document 1 changed; Forward, Forward: the question about document 2; after "Hủy",
    // Forward asks again; "Lưu rồi mở" saves document 1 and opens document 2 as it was saved.
    const mark1 = await kind.change(p);
    await forward();
    await startPage();
    await moveAsks(forward, title2);
    await cancel();
    await moveAsks(forward, title2);
    await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
    await shows(doc2, 1);
    expect(await kind.has(p, mark2)).toBe(false);

    // Back twice reaches document 1 as it was saved; no entry was added or lost.
    await back();
    await startPage();
    await back();
    await shows(doc1, 0);
    await expect.poll(() => kind.has(p, mark1)).toBe(true);
    if (made !== 'with document 1 first') {
      await back();
      await startPage();
      await forward();
      await shows(doc1, 0);
    }
    await forward();
    await startPage();
    await forward();
    await shows(doc2, 1);
    expect(await p.evaluate(() => history.length)).toBe(entries);
    expect(errors).toEqual([]);
    await p.close();
  },
  150_000,
);

test('lesson plans: Back, Forward and typed addresses to another plan ask as a history row does, and nothing typed is lost', async () => {
  const { p, errors } = await openKind(PLAN);
  const shows = async (id: string, n: 0 | 1) => {
    await p.waitForFunction((h) => location.hash === h, `#/giao-an/${id}`);
    await PLAN.shows(p, n);
  };
  const go = (id: string) => p.evaluate((i) => (location.hash = `#/giao-an/${i}`), id);

  // Two saved plans, each then opened at its own address: plan 1, plan 2 behind it.
  const [plan1, plan2] = await saveBoth(p, PLAN);
  await go(plan1);
  await shows(plan1, 0);
  await go(plan2);
  await shows(plan2, 1);

  // Text typed in an open editor of plan 2, then Back: the question, the address put back.
  await typeInObjectives(p, ' Chưa bấm Xong.');
  await p.goBack();
  await asks(p, PLAN, PLAN_1);
  expect(await hash(p)).toBe(`#/giao-an/${plan2}`);
  await p.screenshot({ path: '/tmp/history-guard-giao-an-4-back.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(await lessonShown(p)).toBe(LESSON_2);
  expect(await p.getByRole('textbox', { name: 'a) Mục tiêu' }).textContent()).toContain(
    'Chưa bấm Xong.',
  );

  // Committed with "Xong", still not saved: a typed address asks too; "Bỏ thay đổi" opens
  // plan 1.
  await p.getByRole('button', { name: 'Xong' }).click();
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  await go(plan1);
  await asks(p, PLAN, PLAN_1);
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await shows(plan1, 0);
  expect(await stored(p, PLAN.storageKey, plan2)).not.toContain('Chưa bấm Xong.');

  // Plan 2 again, changed in an open editor, then Forward to plan 1: "Lưu rồi mở" keeps the
  // typed text in plan 2.
  await p.goBack();
  await shows(plan2, 1);
  await typeInObjectives(p, ' Giữ lại.');
  await p.goForward();
  await asks(p, PLAN, PLAN_1);
  expect(await hash(p)).toBe(`#/giao-an/${plan2}`);
  await p.screenshot({ path: '/tmp/history-guard-giao-an-5-forward.png' });
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await shows(plan1, 0);
  expect(await stored(p, PLAN.storageKey, plan2)).toContain('Giữ lại.');
  expect(await firstActivity(p).textContent()).not.toContain('Giữ lại.');

  // Plan 1 changed, then Back twice past the start page: plan 1 again, then the question.
  await typeInObjectives(p, ' Qua lịch sử.');
  await p.getByRole('button', { name: 'Xong' }).click();
  await toHistory(p);
  await p.goBack();
  await shows(plan1, 0);
  await p.goBack();
  await asks(p, PLAN, PLAN_2);
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  expect(await hash(p)).toBe(`#/giao-an/${plan1}`);
  expect(await firstActivity(p).textContent()).toContain('Qua lịch sử.');
  await toolbar(p).getByText('Có thay đổi chưa lưu').waitFor();
  expect(errors).toEqual([]);
  await p.close();
}, 120_000);

test('exams: Back and Forward to another exam on step 3 ask as a history row does, and no edit is lost', async () => {
  const { p, errors } = await openKind(EXAM);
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

  // Two exams confirmed, written and saved, one after the other.
  for (const kind of EXAM_KINDS) {
    if (kind !== EXAM_KINDS[0]) {
      // From the first exam's address, the sidebar's link starts a new exam.
      await go((await storedDraftIds(p, 'examDrafts'))[0]);
      await toExamPage(p);
    }
    await buildExam(p, kind);
    await p.getByRole('button', { name: 'Tiếp: Bản đặc tả' }).click();
    await p.getByRole('button', { name: 'Xác nhận ma trận' }).click();
    await written();
    await saveDraft(p);
  }
  const [exam2, exam1] = await storedDraftIds(p, 'examDrafts');
  expect(await stored(p, 'examDrafts', exam1)).toContain(EXAM_1);
  expect(await stored(p, 'examDrafts', exam2)).toContain(EXAM_2);
  // Addresses: exam 1, exam 2 (shown), the start page, exam 1.
  await go(exam1);
  await go(exam2);
  await toHistory(p);
  await go(exam1);
  await at(exam1);
  await p.goBack();
  await p.goBack();
  await at(exam2);
  await written();

  // Exam 2: one question edited with "Xong", another still open in its editor.
  await typeInStem(1, ' Sửa đã xong.', true);
  await typeInStem(2, ' Đang gõ dở.', false);

  // Back to exam 1: the question, the address put back; "Hủy" keeps everything.
  await p.goBack();
  await asks(p, EXAM, EXAM_1);
  expect(await hash(p)).toBe(`#/de-kiem-tra/${exam2}`);
  await p.screenshot({ path: '/tmp/history-guard-de-kiem-tra-4-back.png' });
  await dialog(p).getByRole('button', { name: 'Hủy' }).click();
  await dialog(p).waitFor({ state: 'detached' });
  expect(await card(1).textContent()).toContain('Sửa đã xong.');
  expect(await stem(2).textContent()).toContain('Đang gõ dở.');

  // Forward to the start page asks nothing; Forward again, to exam 1, asks: "Lưu rồi mở"
  // writes both edits into exam 2, then opens exam 1.
  await p.goForward();
  await table(p).waitFor();
  expect(await dialog(p).count()).toBe(0);
  await p.goForward();
  await asks(p, EXAM, EXAM_1);
  expect(await hash(p)).toBe('#/');
  await dialog(p).getByRole('button', { name: 'Lưu rồi mở' }).click();
  await at(exam1);
  await written();
  await expect.poll(() => card(1).textContent()).not.toContain('Sửa đã xong.');
  const saved2 = await stored(p, 'examDrafts', exam2);
  expect(saved2).toContain('Sửa đã xong.');
  expect(saved2).toContain('Đang gõ dở.');

  // Exam 1 with text in an open editor, Back past the start page to exam 2: "Bỏ thay đổi"
  // drops it.
  await typeInStem(1, ' Bỏ đi.', false);
  await p.goBack();
  await table(p).waitFor();
  await p.goBack();
  await asks(p, EXAM, EXAM_2);
  await dialog(p).getByRole('button', { name: 'Bỏ thay đổi' }).click();
  await at(exam2);
  await written();
  await expect.poll(() => card(1).textContent()).toContain('Sửa đã xong.');
  expect(await stored(p, 'examDrafts', exam1)).not.toContain('Bỏ đi.');

  // Text open in an editor of exam 2, then the new-exam address typed: exam 2 stays, unsaved.
  await typeInStem(3, ' Vẫn còn.', false);
  await p.goto(`${previewUrl()}#/de-kiem-tra`);
  await p.waitForFunction(() => location.hash === '#/de-kiem-tra');
  expect(await stem(3).textContent()).toContain('Vẫn còn.');
  expect(await card(1).textContent()).toContain('Sửa đã xong.');
  expect(await dialog(p).count()).toBe(0);
  expect(errors).toEqual([]);
  await p.close();
}, 150_000);
