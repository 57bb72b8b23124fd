// Settings files damaged as they are in the field, in the real program window: a broken
// character, a legacy encoding, UTF-16 as some editors save it, or no JSON at all. Every
// readable draft and the sign-in are kept, the bytes as they were stay beside, and the teacher
// is told once what was lost and where those bytes are.
import { afterEach, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeDrafts, signedInSettings } from '../bench/history-size-workload';
import { startProgram, type Session } from './webdriver';

let session: Session | undefined;
let home = '';
const storeDir = () => join(home, 'vn.norvane.mentaro');
const asideCopies = () => readdirSync(storeDir()).filter((n) => /^settings\.json\.\w+-/.test(n));

let text = '';
let titles: string[] = [];

beforeAll(async () => {
  const drafts = await makeDrafts(4);
  text = signedInSettings(drafts);
  titles = [...drafts.lessonPlanDrafts, ...drafts.examDrafts].map(
    (d) => (d as { title: string }).title,
  );
}, 120_000);

afterEach(async () => {
  await session?.close();
  session = undefined;
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

async function startOn(bytes: Buffer): Promise<Session> {
  home = mkdtempSync(join(tmpdir(), 'mentaro-damaged-settings-'));
  mkdirSync(storeDir(), { recursive: true });
  writeFileSync(join(storeDir(), 'settings.json'), bytes);
  return start();
}

async function start(): Promise<Session> {
  session = await startProgram({
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  return session;
}

/** The titles of the listed drafts, once all four are there. */
const draftRows = (s: Session) =>
  s.waitFor<string[]>(
    `const rows = [...document.querySelectorAll('.kx-history-table tbody tr')]
       .filter((r) => /\\/0{8}-/.test(r.querySelector('a')?.getAttribute('href') ?? ''))
       .map((r) => r.textContent);
     return rows.length >= 4 && rows;`,
    30_000,
  );

/** The text of the open dialog once it names `title`. */
const dialogNamed = (s: Session, title: string) =>
  s.waitFor<string>(
    `const d = document.querySelector('[role="dialog"]');
     return d?.textContent.includes(${JSON.stringify(title)}) && d.textContent;`,
    30_000,
  );

async function closeDialog(s: Session) {
  await s.execute(
    `[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Đã hiểu').click()`,
  );
  await s.waitFor(`return !document.querySelector('[role="dialog"]')`);
}

/** The settings text with one byte 0xFF in the first draft's title, after `at` characters. */
function withBrokenByte(at: number): Buffer {
  const cut = text.indexOf(`"title":"${titles[0]}"`) + `"title":"`.length + at;
  return Buffer.concat([
    Buffer.from(text.slice(0, cut)),
    Buffer.of(0xff),
    Buffer.from(text.slice(cut)),
  ]);
}

const utf16 = (bigEndian: boolean) => {
  const units = Buffer.from(text, 'utf16le');
  return bigEndian
    ? Buffer.concat([Buffer.of(0xfe, 0xff), units.swap16()])
    : Buffer.concat([Buffer.of(0xff, 0xfe), units]);
};

/** The settings as an old editor saved them in Windows-1258 (what it has no letter for, left out). */
const windows1258 = () =>
  execFileSync('iconv', ['-c', '-f', 'UTF-8', '-t', 'CP1258'], { input: text, maxBuffer: 1 << 28 });

const cases: { what: string; bytes: () => Buffer; lossy: boolean }[] = [
  { what: 'an invalid byte in a title', bytes: () => withBrokenByte(4), lossy: true },
  {
    what: 'a UTF-8 byte-order mark and an invalid byte',
    bytes: () => Buffer.concat([Buffer.of(0xef, 0xbb, 0xbf), withBrokenByte(4)]),
    lossy: true,
  },
  { what: 'a file saved in Windows-1258', bytes: windows1258, lossy: true },
  { what: 'UTF-16 LE with its mark', bytes: () => utf16(false), lossy: false },
  { what: 'UTF-16 BE with its mark', bytes: () => utf16(true), lossy: false },
];

test.each(cases)(
  '$what: signed in, every draft listed, the bytes kept beside, told once if anything was lost',
  async ({ bytes, lossy }) => {
    const original = bytes();
    // As the program reads it: each part that is not UTF-8 one U+FFFD (the decoder's rule too).
    const read = lossy ? new TextDecoder().decode(original) : text;
    const replaced = read.split('\uFFFD').length - 1;
    expect(replaced > 0).toBe(lossy);
    const settings = JSON.parse(read) as Record<string, { title: string }[]>;
    const shown = [
      ...settings['acct:demo:lessonPlanDrafts'],
      ...settings['acct:demo:examDrafts'],
    ].map((d) => d.title);

    let s = await startOn(original);
    const rows = await draftRows(s);
    // Signed in as before.
    expect(await s.execute(`return !!document.querySelector('.kx-sidebar')`)).toBe(true);
    expect(rows).toHaveLength(4);
    for (const title of shown) expect(rows.some((r) => r.includes(title))).toBe(true);

    const copies = asideCopies();
    expect(copies).toHaveLength(1);
    // Named for what it holds: a copy of a file read whole does not call it damaged.
    expect(copies[0]).toMatch(lossy ? /^settings\.json\.corrupt-/ : /^settings\.json\.utf16-/);
    expect(readFileSync(join(storeDir(), copies[0])).equals(original)).toBe(true);
    // The file itself is UTF-8 again.
    const now = readFileSync(join(storeDir(), 'settings.json'));
    expect(now.toString('utf8')).toContain(JSON.stringify(shown[0]));
    expect(Buffer.from(now.toString('utf8')).equals(now)).toBe(true);

    if (!lossy) {
      // Nothing was lost: nothing to tell.
      expect(await s.execute(`return !!document.querySelector('[role="dialog"]')`)).toBe(false);
      return;
    }
    const notice = await dialogNamed(s, 'File cài đặt có ký tự không đọc được');
    const count = String(replaced).replace(/\B(?=(\d{3})+$)/g, '.');
    expect(notice).toContain(`Có ${count} ký tự trong file cài đặt không đọc được`);
    expect(notice).toContain(join(storeDir(), copies[0]));
    await closeDialog(s);

    // Once: the next start reads a sound file, with nothing to tell and nothing more to copy.
    await s.close();
    s = await start();
    expect(await draftRows(s)).toHaveLength(4);
    expect(await s.execute(`return !!document.querySelector('[role="dialog"]')`)).toBe(false);
    expect(asideCopies()).toEqual(copies);
  },
  120_000,
);

test('a file that is no JSON at all: the teacher is told it was set aside, and where', async () => {
  const broken = Buffer.from(text.slice(0, text.length / 2));
  const s = await startOn(broken);
  const notice = await dialogNamed(s, 'Không đọc được file cài đặt');
  const copies = asideCopies();
  expect(copies).toHaveLength(1);
  expect(readFileSync(join(storeDir(), copies[0])).equals(broken)).toBe(true);
  expect(notice).toContain(join(storeDir(), copies[0]));
  expect(notice).toContain('File cài đặt bị hỏng nên đã được để riêng');

  // Once read, it goes, and the sign-in screen is there.
  await closeDialog(s);
  expect(await s.execute(`return !!document.querySelector('#login-email')`)).toBe(true);
}, 90_000);
