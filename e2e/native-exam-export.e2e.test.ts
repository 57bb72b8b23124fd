// The exam flow in the real program window, on the demo question generator: a grade-12
// exam set up, allocated, confirmed and written, a question edited with a formula, the draft
// saved, and its three Word documents exported through GTK's save dialog, answered from the
// keyboard (xdotool). The saved files go to the default .docx application of a throw-away
// XDG configuration, which only notes the path it was given.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEMO_USER_ID, setUpProfileNative, signInNative } from './sign-in';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';

const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const DIALOG_TITLE = 'Lưu file Word';
const CHAPTER = 'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số';
let home: string;
let session: Session | undefined;
const docs = () => join(home, 'docs');
const openedLog = () => join(home, 'opened.txt');
const settingsDir = () => join(home, 'data', 'vn.norvane.mentaro');

beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-exam-export-'));
  mkdirSync(docs());
  // System data the toolkit needs, but no system application: the only .docx handler is ours.
  const share = join(home, 'share');
  mkdirSync(share);
  for (const dir of ['mime', 'glib-2.0', 'icons', 'themes']) {
    symlinkSync(join('/usr/share', dir), join(share, dir));
  }
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, 'config'));
  const note = join(home, 'note-docx.sh');
  writeFileSync(note, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog()}'\n`);
  chmodSync(note, 0o755);
  writeFileSync(
    join(apps, 'note-docx.desktop'),
    `[Desktop Entry]\nType=Application\nName=Note docx\nExec=${note} %f\nMimeType=${DOCX_TYPE};\n`,
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    `[Default Applications]\n${DOCX_TYPE}=note-docx.desktop\n`,
  );
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

function xdotool(...args: string[]): string {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 20_000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr || r.error}`);
  return r.stdout.trim();
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Answers the save dialog: waits for it, types the path over the proposed name, Enter. */
async function saveAs(path: string): Promise<void> {
  const id = xdotool('search', '--sync', '--name', `^${DIALOG_TITLE}$`).split('\n')[0];
  xdotool('windowfocus', id);
  // The name field takes keys once the dialog has drawn itself.
  await pause(1000);
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', '20', path);
  await pause(400);
  xdotool('key', 'Return');
}

/** Clicks the button whose accessible name or text is `name`, inside `scope` if given. */
const clickButton = (s: Session, name: string, scope = 'document') =>
  s.execute(
    `const root = ${scope};
     const b = [...root.querySelectorAll('button')].find(
       (b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    [name],
  );

const waitText = (s: Session, text: string, timeoutMs = 30_000) =>
  s.waitFor(`return document.body.innerText.includes(${JSON.stringify(text)})`, timeoutMs);

const CARD = `document.querySelector('article[aria-label="Phần I – Câu 1"]')`;

test('the three documents of an exam are saved through the save dialog and opened', async () => {
  const s = (session = await startProgram({
    binary: TEST_PROGRAM,
    env: {
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_DIRS: join(home, 'share'),
      XDG_CONFIG_DIRS: join(home, 'config'),
      GSETTINGS_BACKEND: 'memory',
      GTK_USE_PORTAL: '0',
    },
  }));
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
    const id = xdotool('search', '--sync', '--name', `^${DIALOG_TITLE}$`).split('\n')[0];
    expect(id).not.toBe('');
    await saveAs(join(docs(), saved));
    await waitText(s, `Đã xuất ${name}.`);
    const path = join(docs(), `${saved}.docx`);
    expect(existsSync(path)).toBe(true);
    const until = Date.now() + 10_000;
    while (!readOpened().includes(path) && Date.now() < until) await pause(50);
    expect(readOpened()).toContain(path);
  }

  const xml = (file: string) =>
    execFileSync('unzip', ['-p', join(docs(), file), 'word/document.xml'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
  expect(xml('MaTran.docx')).toContain('w:orient="landscape"');
  const paper = xml('De.docx');
  expect(paper).toContain('Mã đề 101');
  expect(paper).toMatch(/<m:nary>/);
  expect(xml('DapAn.docx')).toContain('ĐÁP ÁN VÀ HƯỚNG DẪN CHẤM');
  const settings = JSON.parse(readFileSync(join(settingsDir(), 'settings.json'), 'utf8'));
  expect(settings['export.lastDir']).toBe(docs());
  expect(settings[`acct:${DEMO_USER_ID}:examDrafts`]).toHaveLength(1);
}, 180_000);

const readOpened = () =>
  existsSync(openedLog()) ? readFileSync(openedLog(), 'utf8').trim().split('\n') : [];
