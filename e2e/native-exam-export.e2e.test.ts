// The exam flow in the real program window, on the demo question generator: a grade-12
// exam set up, allocated, confirmed and written, a question edited with a formula, the draft
// saved, and its three Word documents exported through GTK's save dialog, answered from the
// keyboard (xdotool). The saved files go to the default .docx application of a throw-away
// XDG configuration, which only notes the path it was given.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO_USER_ID, setUpProfileNative, signInNative } from './sign-in';
import { type DocxDesktop, docxDesktop, focusSaveDialog, typeName } from './save-dialog';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';
import { clickButton } from './window-actions';

const CHAPTER = 'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số';
let home: string;
let session: Session | undefined;
let desktop: DocxDesktop;
const settingsDir = () => join(home, 'data', 'vn.norvane.mentaro');

beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-exam-export-'));
  desktop = docxDesktop(home);
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

const waitText = (s: Session, text: string, timeoutMs = 30_000) =>
  s.waitFor(`return document.body.innerText.includes(${JSON.stringify(text)})`, timeoutMs);

const CARD = `document.querySelector('article[aria-label="Phần I – Câu 1"]')`;

test('the three documents of an exam are saved through the save dialog and opened', async () => {
  const s = (session = await startProgram({ binary: TEST_PROGRAM, env: desktop.env }));
  // The demo teacher signs in and sets up a grade-12 Toán profile.
  await signInNative(s);
  await setUpProfileNative(s);
  await s.execute(`location.hash = '#/de-kiem-tra'`);
  await waitText(s, 'Ma trận & đề kiểm tra');

  await s.click(`input[aria-label="Chọn ${CHAPTER}"]`);
  await clickButton(s, 'Tự động phân bổ số câu');
  await waitText(s, 'Ma trận hợp lệ.');
  await clickButton(s, 'Tiếp: Bản đặc tả');
  await clickButton(s, 'Xác nhận ma trận');
  await waitText(s, 'Đang soạn');
  // Never more than three cards are being written at once.
  const busy = await s.executeAsync<number>(
    `const done = arguments[arguments.length - 1];
     let max = 0;
     const tick = () => {
       max = Math.max(max, document.querySelectorAll('article[aria-busy="true"]').length);
       if (document.body.innerText.includes('22 câu theo ma trận đã xác nhận.')) done(max);
       else setTimeout(tick, 20);
     };
     tick();`,
  );
  expect(busy).toBe(3);

  // A formula goes into the first question's stem.
  await clickButton(s, 'Sửa', CARD);
  await s.waitFor(`return !!${CARD}.querySelector('[role="textbox"][aria-label="Đề"]')`);
  await s.execute(`window.prompt = () => '\\\\int_0^1 x^2\\\\,dx = \\\\frac{1}{3}';`);
  await s.click('article[aria-label="Phần I – Câu 1"] [role="textbox"][aria-label="Đề"]');
  await s.click(
    'article[aria-label="Phần I – Câu 1"] [role="toolbar"][aria-label="Định dạng: Đề"] button[aria-label="Chèn công thức"]',
  );
  await clickButton(s, 'Xong', CARD);
  await s.waitFor(`return ${CARD}.innerText.includes('Đã sửa')`);
  await clickButton(s, 'Lưu nháp');
  await waitText(s, 'Đã lưu nháp.');
  await s.screenshot().then((png) => writeFileSync('/tmp/native-exam-export.png', png));

  for (const [button, name, saved] of [
    ['Xuất & Mở trong Word (.docx)', 'MaTran_GiuaKyI_Toan12.docx', 'MaTran'],
    ['Xuất đề (.docx)', 'De_GiuaKyI_Toan12.docx', 'De'],
    ['Xuất đáp án (.docx)', 'DapAn_GiuaKyI_Toan12.docx', 'DapAn'],
  ]) {
    await clickButton(s, button);
    // The dialog proposes the document's own name.
    expect(await focusSaveDialog()).not.toBe('');
    await typeName(join(desktop.docs, saved));
    // The line names the file the teacher saved, not the proposed one.
    await waitText(s, `Đã xuất ${saved}.docx.`);
    expect(await s.execute('return document.body.innerText')).not.toContain(`Đã xuất ${name}.`);
    const path = join(desktop.docs, `${saved}.docx`);
    expect(existsSync(path)).toBe(true);
    expect(await desktop.openedSoon(path)).toContain(path);
  }

  const xml = (file: string) =>
    execFileSync('unzip', ['-p', join(desktop.docs, file), 'word/document.xml'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
  expect(xml('MaTran.docx')).toContain('w:orient="landscape"');
  const paper = xml('De.docx');
  expect(paper).toContain('Mã đề 101');
  expect(paper).toMatch(/<m:nary>/);
  expect(xml('DapAn.docx')).toContain('ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM');
  const settings = JSON.parse(readFileSync(join(settingsDir(), 'settings.json'), 'utf8'));
  expect(settings['export.lastDir']).toBe(desktop.docs);
  expect(settings[`acct:${DEMO_USER_ID}:examDrafts`]).toHaveLength(1);
}, 180_000);
