// Text typed into an open field editor in the real program window: Ctrl+S saves it into the
// draft in the settings file, the window's close button asks before it is dropped, and
// leaving the page (or the exam's question step) for the history page keeps it as unsaved
// work that the quit guard and the open-draft guard ask about. Once for a lesson plan and
// once for a question of an exam, on the demo generators; and the window's Back to another
// plan asks as a history row does, with the text still in its editor, and asks again after
// "Hủy": the history keeps that plan's entry.
import { afterEach, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_USER_ID, SAMPLE_PROFILE_RECORD, signInNative } from './sign-in';
import { running, startProgram, type Session } from './webdriver';
import { typeInto } from './window-actions';

const CLOSER = fileURLToPath(new URL('../build/tests/x_close_window', import.meta.url));
const CHAPTER = 'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số';
const QUESTION = `return [...document.querySelectorAll('[role="alertdialog"]')]
  .some((d) => d.textContent.includes('Thoát khi chưa lưu?'))`;

/** Another lesson-plan draft of the account, so that opening it would replace the plan. */
const OTHER_PLAN = {
  id: 'other-plan',
  title: 'Giáo án Bài khác',
  createdAt: '2026-11-02T00:00:00.000Z',
  updatedAt: '2026-11-02T00:00:00.000Z',
  config: {},
  request: {
    lesson: { id: 'x', title: 'Bài khác' },
    subject: 'Toan',
    grade: 12,
    bookSeries: 'KNTT',
  },
  overview: null,
  activities: {},
};

let session: Session | undefined;
let home: string | undefined;

afterEach(async () => {
  await session?.close();
  session = undefined;
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10 });
  home = undefined;
});

const settingsFile = () => join(home!, 'vn.norvane.mentaro', 'settings.json');
const settings = () => JSON.parse(readFileSync(settingsFile(), 'utf8'));

/** The demo teacher signed in with a grade-12 Toán profile, and the account's other drafts. */
async function start(extra: Record<string, unknown> = {}): Promise<Session> {
  home = mkdtempSync(join(tmpdir(), 'mentaro-open-editors-'));
  mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
  writeFileSync(
    settingsFile(),
    JSON.stringify({ [`acct:${DEMO_USER_ID}:teacherProfile`]: SAMPLE_PROFILE_RECORD, ...extra }),
  );
  session = await startProgram({ env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home } });
  await signInNative(session);
  await session.waitFor(`return !!document.querySelector('.kx-sidebar')`, 30_000);
  return session;
}

function pressCloseButton(s: Session): void {
  expect(spawnSync(CLOSER, [String(s.programPid())]).status).toBe(0);
}

/** The close button asks; "Ở lại" keeps the window and everything in it. */
async function closeAsksAndStay(s: Session, shot?: string): Promise<void> {
  pressCloseButton(s);
  await s.waitFor(QUESTION);
  if (shot) writeFileSync(join(tmpdir(), `native-open-editors-${shot}.png`), await s.screenshot());
  await clickButton(s, 'Ở lại', `document.querySelector('[role="alertdialog"]')`);
  await s.waitFor(`return !document.querySelector('[role="alertdialog"]')`);
  expect(running(s.programPid())).toBe(true);
}

/** Clicks the button whose accessible name or text is `name`, inside `scope` if given. */
const clickButton = (s: Session, name: string, scope = 'document') =>
  s.execute(
    `const root = ${scope};
     const b = [...root.querySelectorAll('button')].find(
       (b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.scrollIntoView({ block: 'center' });
     b.click();`,
    [name],
  );

const waitText = (s: Session, text: string, timeoutMs = 30_000) =>
  s.waitFor(`return document.body.innerText.includes(${JSON.stringify(text)})`, timeoutMs);

const ctrlS = (s: Session) => s.pressKeys(['\uE009', 's']);

/** A lesson-plan activity, and the objectives box of its open editor. */
const activity = (key: string) => `document.querySelector('[aria-labelledby="activity-${key}"]')`;
const objective = (key: string) =>
  `${activity(key)}.querySelector('[aria-label="a) Mục tiêu"][contenteditable]')`;

test('lesson plan: typed text is saved by Ctrl+S, asked about on close, and kept when the page is left', async () => {
  const s = await start({ [`acct:${DEMO_USER_ID}:lessonPlanDrafts`]: [OTHER_PLAN] });
  await s.execute(`location.hash = '#/giao-an'`);
  await s.waitFor(`return !!document.querySelector('#lp-chapter')`);
  for (const id of ['#lp-chapter', '#lp-lesson']) {
    await s.execute(
      `const el = document.querySelector(arguments[0]);
       el.value = el.options[1].value;
       el.dispatchEvent(new Event('change', { bubbles: true }));`,
      [id],
    );
  }
  await clickButton(s, 'Khởi tạo Kế hoạch bài dạy');
  await s.waitFor(
    `return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`,
    60_000,
  );

  // (a) Ctrl+S with the editor open: the typed text is in the draft on disk.
  await clickButton(s, 'Sửa trực tiếp', activity('mo_dau'));
  await typeInto(s, objective('mo_dau'), ' Câu hỏi gợi mở thứ nhất.');
  await waitText(s, 'Có thay đổi chưa lưu');
  await ctrlS(s);
  await waitText(s, 'Đã lưu nháp.');
  const [draft] = settings()[`acct:${DEMO_USER_ID}:lessonPlanDrafts`];
  expect(JSON.stringify(draft.activities.mo_dau.content.muc_tieu)).toContain(
    'Câu hỏi gợi mở thứ nhất.',
  );
  expect(await s.execute(`return !${objective('mo_dau')}`)).toBe(true);

  // (b) Typed into an editor of a saved plan: the close button asks, "Ở lại" keeps the text.
  await clickButton(s, 'Sửa trực tiếp', activity('hinh_thanh'));
  await typeInto(s, objective('hinh_thanh'), ' Ghi chú thứ hai.');
  await closeAsksAndStay(s, 'lesson-plan');
  expect(await s.execute(`return ${objective('hinh_thanh')}.textContent`)).toContain(
    'Ghi chú thứ hai.',
  );

  // (c) To the history page with the editor still open: the text stays in the plan in
  // memory, unsaved, so quitting asks and opening another plan asks.
  await s.execute(`location.hash = '#/'`);
  await waitText(s, 'Lịch sử tài liệu');
  await waitText(s, 'Giáo án Bài khác');
  await closeAsksAndStay(s);
  await s.execute(
    `[...document.querySelectorAll('a')].find((a) => a.textContent === 'Giáo án Bài khác').click()`,
  );
  await waitText(s, 'Giáo án đang soạn chưa được lưu');
  await clickButton(s, 'Hủy', `document.querySelector('[role="dialog"]')`);
  // Its own row opens the plan in memory, with the text, and Ctrl+S saves it.
  await s.execute(`location.hash = '#/giao-an/' + arguments[0]`, [draft.id]);
  await s.waitFor(`return !!${activity('hinh_thanh')}`, 30_000);
  expect(await s.execute(`return ${activity('hinh_thanh')}.innerText`)).toContain(
    'Ghi chú thứ hai.',
  );
  await waitText(s, 'Có thay đổi chưa lưu');
  await ctrlS(s);
  await waitText(s, 'Đã lưu nháp.');
  const [again] = settings()[`acct:${DEMO_USER_ID}:lessonPlanDrafts`];
  expect(again.id).toBe(draft.id);
  expect(JSON.stringify(again.activities.hinh_thanh.content.muc_tieu)).toContain(
    'Ghi chú thứ hai.',
  );
}, 240_000);

test('exam: a question typed in step 3 is saved by Ctrl+S, asked about on close, and kept when the step or the page is left', async () => {
  const s = await start();
  await s.execute(`location.hash = '#/de-kiem-tra'`);
  await waitText(s, 'Ma trận & đề kiểm tra');
  await s.click(`input[aria-label="Chọn ${CHAPTER}"]`);
  await clickButton(s, 'Tự động phân bổ số câu');
  await waitText(s, 'Ma trận hợp lệ.');
  await clickButton(s, 'Tiếp: Bản đặc tả');
  await clickButton(s, 'Xác nhận ma trận');
  await waitText(s, '22 câu theo ma trận đã xác nhận.', 90_000);
  const card = (n: number) => `document.querySelector('article[aria-label="Phần I – Câu ${n}"]')`;
  const stem = (n: number) => `${card(n)}.querySelector('[role="textbox"][aria-label="Đề"]')`;
  const drafts = () => JSON.stringify(settings()[`acct:${DEMO_USER_ID}:examDrafts`]);

  // (a) Ctrl+S with the question open: the typed text is in the draft on disk.
  await clickButton(s, 'Sửa', card(1));
  await typeInto(s, stem(1), ' Lời dẫn thêm cho câu một.');
  await waitText(s, 'Có thay đổi chưa lưu');
  await ctrlS(s);
  await waitText(s, 'Đã lưu nháp.');
  expect(drafts()).toContain('Lời dẫn thêm cho câu một.');
  expect(await s.execute(`return ${card(1)}.innerText`)).toContain('Đã sửa');

  // (b) The close button asks about a question being typed; "Ở lại" keeps the text.
  await clickButton(s, 'Sửa', card(2));
  await typeInto(s, stem(2), ' Điều kiện thêm cho câu hai.');
  await closeAsksAndStay(s, 'exam');
  expect(await s.execute(`return ${stem(2)}.textContent`)).toContain('Điều kiện thêm cho câu hai.');

  // (c) Leaving step 3, then the page, keeps the text as unsaved work: quitting asks, and
  // the exam in memory, saved from its own address, holds it.
  await clickButton(s, 'Xem ma trận');
  await s.waitFor(`return !${card(2)}`);
  await waitText(s, 'Có thay đổi chưa lưu');
  await s.execute(`location.hash = '#/'`);
  await waitText(s, 'Lịch sử tài liệu');
  await closeAsksAndStay(s);
  const [saved] = settings()[`acct:${DEMO_USER_ID}:examDrafts`];
  await s.execute(`location.hash = '#/de-kiem-tra/' + arguments[0]`, [saved.id]);
  await waitText(s, 'Có thay đổi chưa lưu');
  await ctrlS(s);
  await waitText(s, 'Đã lưu nháp.');
  expect(drafts()).toContain('Điều kiện thêm cho câu hai.');
  expect(drafts()).toContain('Lời dẫn thêm cho câu một.');
}, 240_000);

const lessonShown = (s: Session) =>
  s.execute<string>(
    `const el = document.querySelector('#lp-lesson'); return el.options[el.selectedIndex].text`,
  );
const guardDialog = `[...document.querySelectorAll('[role="dialog"]')].find((d) =>
  d.textContent.includes('Giáo án đang soạn chưa được lưu'))`;

interface SavedPlan {
  id: string;
  title: string;
  /** The lesson the plan page shows for it. */
  lesson: string;
}

/** Two plans of two lessons, generated and saved: the first, then the second. */
async function twoSavedPlans(s: Session): Promise<[SavedPlan, SavedPlan]> {
  await s.execute(`location.hash = '#/giao-an'`);
  await s.waitFor(`return !!document.querySelector('#lp-chapter')`);
  const lessons: string[] = [];
  for (const option of [1, 2]) {
    if (option === 2) {
      await clickButton(s, 'Soạn lại từ đầu');
      if (await s.execute(`return !!document.querySelector('[role="alertdialog"]')`)) {
        await clickButton(s, 'Soạn lại', `document.querySelector('[role="alertdialog"]')`);
      }
      await s.waitFor(`return !document.querySelector('#lp-lesson').disabled`);
    }
    for (const [id, index] of [
      ['#lp-chapter', 1],
      ['#lp-lesson', option],
    ] as const) {
      await s.execute(
        `const el = document.querySelector(arguments[0]);
         el.value = el.options[arguments[1]].value;
         el.dispatchEvent(new Event('change', { bubbles: true }));`,
        [id, index],
      );
    }
    lessons.push(await lessonShown(s));
    await clickButton(s, 'Khởi tạo Kế hoạch bài dạy');
    await s.waitFor(
      `return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`,
      60_000,
    );
    await ctrlS(s);
    await waitText(s, 'Đã lưu nháp.');
  }
  const [second, first] = settings()[`acct:${DEMO_USER_ID}:lessonPlanDrafts`];
  return [
    { id: first.id, title: first.title, lesson: lessons[0] },
    { id: second.id, title: second.title, lesson: lessons[1] },
  ];
}

/** Waits until the plan page shows the saved plan at its own address. */
async function showsPlan(s: Session, plan: SavedPlan): Promise<void> {
  await s.waitFor(`return location.hash === ${JSON.stringify(`#/giao-an/${plan.id}`)}`);
  await s.waitFor(`return document.querySelector('#lp-lesson')?.disabled`, 30_000);
  await s.waitFor(
    `const el = document.querySelector('#lp-lesson');
     return el.options[el.selectedIndex].text === ${JSON.stringify(plan.lesson)}`,
    30_000,
  );
}

const storedPlan = (id: string) =>
  JSON.stringify(
    settings()[`acct:${DEMO_USER_ID}:lessonPlanDrafts`].find((d: { id: string }) => d.id === id),
  );

test("lesson plan: the window's Back to another plan asks as its history row does, quitting meanwhile asks too, and the text stays", async () => {
  const s = await start();
  const [first, second] = await twoSavedPlans(s);
  // Addresses: the first plan, then the second, each opened.
  for (const plan of [first, second]) {
    await s.execute(`location.hash = '#/giao-an/' + arguments[0]`, [plan.id]);
    await showsPlan(s, plan);
  }

  // Text typed into an editor of the second plan, then the window's Back: the question.
  await clickButton(s, 'Sửa trực tiếp', activity('mo_dau'));
  await typeInto(s, objective('mo_dau'), ' Gõ trước khi lùi lại.');
  await s.back();
  await s.waitFor(`return !!(${guardDialog})`);
  expect(await s.execute(`return (${guardDialog}).textContent`)).toContain(
    `Mở “${first.title}” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?`,
  );
  expect(await s.execute(`return location.hash`)).toBe(`#/giao-an/${second.id}`);
  writeFileSync(join(tmpdir(), 'native-open-editors-back.png'), await s.screenshot());

  // Closing the window meanwhile asks too; "Ở lại" comes back to the question.
  await closeAsksAndStay(s);
  expect(await s.execute(`return !!(${guardDialog})`)).toBe(true);
  await clickButton(s, 'Hủy', guardDialog);
  await s.waitFor(`return !(${guardDialog})`);
  expect(await lessonShown(s)).toBe(second.lesson);
  expect(await s.execute(`return ${objective('mo_dau')}.textContent`)).toContain(
    'Gõ trước khi lùi lại.',
  );

  // The text goes into the second plan on disk with Ctrl+S.
  await ctrlS(s);
  await waitText(s, 'Đã lưu nháp.');
  expect(storedPlan(second.id)).toContain('Gõ trước khi lùi lại.');
}, 300_000);

test('lesson plan: after "Hủy" on the question the window\'s Back raised, Back asks again and going on opens the plan', async () => {
  const s = await start();
  const [first, second] = await twoSavedPlans(s);
  const startPage = async () => {
    await s.waitFor(`return location.hash === '#/'`);
    await waitText(s, 'Lịch sử tài liệu');
  };
  const clickLink = (text: string) =>
    s.execute(
      `const a = [...document.querySelectorAll('a')].find((a) => a.textContent.trim() === arguments[0]);
       if (!a) throw new Error('no link ' + arguments[0]);
       a.click();`,
      [text],
    );
  /** The window's Back asks about the first plan, with the address back on the start page. */
  const backAsks = async () => {
    await s.back();
    await s.waitFor(`return !!(${guardDialog})`);
    expect(await s.execute(`return (${guardDialog}).textContent`)).toContain(
      `Mở “${first.title}” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?`,
    );
    expect(await s.execute(`return location.hash`)).toBe('#/');
  };
  const typed = ' Gõ rồi lùi hai lần.';

  // The start page, the first plan, the start page, the second plan, each through its link.
  for (const plan of [first, second]) {
    await clickLink('Lịch sử đã tạo');
    await startPage();
    await waitText(s, plan.title);
    await clickLink(plan.title);
    await showsPlan(s, plan);
  }
  await clickButton(s, 'Sửa trực tiếp', activity('mo_dau'));
  await typeInto(s, objective('mo_dau'), typed);

  // Back, Back: the question; "Hủy" stays on the start page, and Back asks again.
  await s.back();
  await startPage();
  await backAsks();
  await clickButton(s, 'Hủy', guardDialog);
  await s.waitFor(`return !(${guardDialog})`);
  await startPage();
  await backAsks();
  writeFileSync(join(tmpdir(), 'native-open-editors-back-again.png'), await s.screenshot());

  // "Lưu rồi mở": the second plan is saved with the text; the first opens in its own entry.
  await clickButton(s, 'Lưu rồi mở', guardDialog);
  await showsPlan(s, first);
  expect(storedPlan(second.id)).toContain(typed.trim());

  // The history is as it was: Forward twice leads to the second plan, asking nothing.
  await s.forward();
  await startPage();
  await s.forward();
  await showsPlan(s, second);
  await s.waitFor(
    `return ${activity('mo_dau')}.textContent.includes(${JSON.stringify(typed.trim())})`,
  );
  expect(await s.execute(`return !!(${guardDialog})`)).toBe(false);
}, 300_000);
