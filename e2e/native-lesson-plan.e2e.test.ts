// The lesson-plan page in the real program window: a plan is generated on the demo
// generators, edited, saved into the settings file, reopened from its address after a
// reload, and exported: GTK's save dialog is answered from the keyboard (xdotool), the file
// lands on disk and goes to the default .docx application of a throw-away XDG
// configuration, which only notes the path it was given. The A4 sheet is checked to be
// drawn with Liberation Serif, Times New Roman's metric twin, by WebKit itself.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO_USER_ID, STORED_PROFILE, signInNative } from './sign-in';
import { answerSaveDialog, type DocxDesktop, docxDesktop } from './save-dialog';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

let home: string;
let session: Session | undefined;

let desktop: DocxDesktop;
const settingsFile = () => join(home, 'data', 'vn.norvane.mentaro', 'settings.json');
const shots = process.env.LESSON_PLAN_SHOTS ?? join(tmpdir(), 'lesson-plan-page');

beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-lesson-plan-'));
  desktop = docxDesktop(home);
  mkdirSync(shots, { recursive: true });
  // The demo account, with a profile already set up.
  mkdirSync(join(home, 'data', 'vn.norvane.mentaro'), { recursive: true });
  writeFileSync(
    settingsFile(),
    JSON.stringify({ [`acct:${DEMO_USER_ID}:teacherProfile`]: STORED_PROFILE }, null, 2),
  );
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

/** Sets a select's value as the teacher's choice does. */
async function choose(s: Session, selector: string, index: number) {
  await s.execute(
    `const el = document.querySelector(arguments[0]);
     el.value = el.options[arguments[1]].value;
     el.dispatchEvent(new Event('change', { bubbles: true }));`,
    [selector, index],
  );
}

/** Clicks with the driver's pointer, the element first scrolled clear of sticky bars. */
async function press(s: Session, selector: string) {
  await s.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })`, [
    selector,
  ]);
  await s.click(selector);
}

/** The sheet's text once its formulas are drawn (in slices, after the plan shows). */
async function sheetText(s: Session): Promise<string> {
  await s.waitFor(`return !document.querySelector('.kx-math-pending')`, 30_000);
  return s.execute<string>(`return document.querySelector('article.kx-a4').innerText`);
}

test('generate, edit, save to the settings file, reopen, and export through the save dialog', async () => {
  const s = (session = await startProgram({ binary: TEST_PROGRAM, env: desktop.env }));
  await signInNative(s);
  await s.waitFor(`return !!document.querySelector('[aria-label="Thanh bên"]')`, 30_000);
  await s.execute(`location.hash = '#/giao-an'`);
  await s.waitFor(`return !!document.querySelector('#lp-chapter')`);

  // The sheet is drawn in Times New Roman's metric twin: the same text is exactly as wide
  // in the sheet's font and in Liberation Serif, and not in another serif face.
  const widths = await s.execute<Record<string, number>>(
    `const out = {};
     for (const [name, family] of [['doc', getComputedStyle(document.querySelector('.kx-a4')).fontFamily],
                                   ['liberation', '"Liberation Serif"'], ['dejavu', '"DejaVu Serif"']]) {
       const span = document.createElement('span');
       span.style.cssText = 'position:absolute;white-space:nowrap;font-size:13pt;font-family:' + family;
       span.textContent = 'Kế hoạch bài dạy: Tính đơn điệu và cực trị của hàm số — Trường THPT';
       document.body.appendChild(span);
       out[name] = span.getBoundingClientRect().width;
       span.remove();
     }
     return out;`,
  );
  console.log('WebKit text widths (doc font, Liberation Serif, DejaVu Serif):', widths);
  expect(widths.doc).toBe(widths.liberation);
  expect(Math.abs(widths.doc - widths.dejavu)).toBeGreaterThan(5);

  await choose(s, '#lp-chapter', 1);
  await choose(s, '#lp-lesson', 1);
  writeFileSync(join(shots, 'native-configured.png'), await s.screenshot());
  // Nothing in the panel is wider than its column.
  expect(
    await s.execute(
      `const col = document.querySelector('.kx-lp-config-col'); return col.scrollWidth - col.clientWidth;`,
    ),
  ).toBe(0);
  await press(s, 'label[for="lp-tool-geogebra"]');
  await press(s, 'button.kx-lp-generate');
  await s.waitFor(`return !!document.querySelector('button[aria-label="Soạn lại từ đầu"]')`);
  await s.waitFor(
    `return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`,
    30_000,
  );

  // What the driver and the editors see of the scaled sheet is where it is drawn.
  const hit = await s.execute<string>(
    `const b = document.querySelector('[aria-labelledby="activity-mo_dau"] .kx-activity__tools button');
     b.scrollIntoView({ block: 'center' });
     const r = b.getBoundingClientRect();
     return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).closest('button') === b
       ? 'the button' : 'something else';`,
  );
  expect(hit).toBe('the button');
  expect(
    Number(await s.execute(`return document.querySelector('.kx-zoom__frame').dataset.scale`)),
  ).toBeLessThan(1);

  // Edit activity 1's objective: a sentence typed into the editor and a formula.
  await press(s, '[aria-labelledby="activity-mo_dau"] .kx-activity__tools button');
  await s.waitFor(`return !!document.querySelector('[aria-label="a) Mục tiêu"][contenteditable]')`);
  await s.execute(
    `window.prompt = () => 'y = x^3 - 3x';
     const box = document.querySelector('[aria-label="a) Mục tiêu"][contenteditable]');
     box.focus();
     const end = document.createRange();
     end.selectNodeContents(box);
     end.collapse(false);
     getSelection().removeAllRanges();
     getSelection().addRange(end);
     document.execCommand('insertText', false, ' Thầy cô bổ sung: xét hàm số ');`,
  );
  await press(s, '[aria-label="Định dạng: a) Mục tiêu"] button[aria-label="Chèn công thức"]');
  await s.waitFor(`return !!document.querySelector('[aria-label="a) Mục tiêu"] .kx-editor-math')`);
  await s.execute(
    `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Xong').click()`,
  );
  await s.waitFor(
    `return document.querySelector('[aria-labelledby="activity-mo_dau"] .kx-doc').textContent.includes('Thầy cô bổ sung')`,
  );

  // "Lưu nháp" writes the draft into the settings file on disk.
  await s.execute(
    `[...document.querySelectorAll('[role="toolbar"] button')].find((b) => b.textContent === 'Lưu nháp').click()`,
  );
  await s.waitFor(`return document.body.textContent.includes('Đã lưu nháp.')`);
  const settings = JSON.parse(readFileSync(settingsFile(), 'utf8'));
  const [draft] = settings[`acct:${DEMO_USER_ID}:lessonPlanDrafts`];
  expect(draft.title).toBe('Giáo án Bài 1. Tính đơn điệu và cực trị của hàm số');
  expect(JSON.stringify(draft.activities.mo_dau.content.muc_tieu)).toContain('y = x^3 - 3x');
  const before = await sheetText(s);

  // A reload starts over; the draft's own address opens it unchanged.
  await s.execute(`window.__oldPage = true; location.reload()`);
  await s.waitFor(`return !window.__oldPage && !!document.querySelector('#lp-chapter')`, 30_000);
  await s.execute(`location.hash = '#/giao-an/' + arguments[0]`, [draft.id]);
  await s.waitFor(
    `return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`,
    30_000,
  );
  expect(await sheetText(s)).toBe(before);
  writeFileSync(join(shots, 'native-reopened.png'), await s.screenshot());

  // Export: the save dialog, the file on disk, the default application.
  await press(s, 'button[aria-label="Xuất & Mở trong Word (.docx)"]');
  const target = join(desktop.docs, 'GiaoAn_Bai1');
  await answerSaveDialog(target);
  const saved = `${target}.docx`;
  // The line names the file that was saved under the name typed in the dialog.
  await s.waitFor(`return document.body.textContent.includes('Đã xuất GiaoAn_Bai1.docx.')`, 30_000);
  expect(existsSync(saved)).toBe(true);
  expect(await desktop.openedSoon(saved)).toContain(saved);
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))['export.lastDir']).toBe(desktop.docs);
  const xml = execFileSync('unzip', ['-p', saved, 'word/document.xml'], { encoding: 'utf8' });
  expect(xml).toContain('Thầy cô bổ sung: xét hàm số');
  expect(xml).toMatch(/<w:pgSz w:w="11906" w:h="16838"/);
  expect(xml.match(/<m:oMath>/g)!.length).toBeGreaterThan(10);
  writeFileSync(join(shots, 'native-exported.png'), await s.screenshot());
}, 180_000);
