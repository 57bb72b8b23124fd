// Settings files damaged as they are in the field, in the real program window: a broken
// character, UTF-16 as some editors save it, or no JSON at all. Every readable draft and the
// sign-in are kept, the bytes as they were stay beside, and an unreadable file is named.
import { afterEach, beforeAll, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeDrafts, signedInSettings } from '../bench/history-size-workload';
import { startProgram, type Session } from './webdriver';

let session: Session | undefined;
let home = '';
const storeDir = () => join(home, 'vn.norvane.mentaro');
const asideCopies = () =>
  readdirSync(storeDir()).filter((n) => n.startsWith('settings.json.corrupt-'));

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
  session = await startProgram({
    env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
  });
  return session;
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

const cases: { what: string; bytes: () => Buffer; damaged: boolean }[] = [
  { what: 'an invalid byte in a title', bytes: () => withBrokenByte(4), damaged: true },
  {
    what: 'a UTF-8 byte-order mark and an invalid byte',
    bytes: () => Buffer.concat([Buffer.of(0xef, 0xbb, 0xbf), withBrokenByte(4)]),
    damaged: true,
  },
  { what: 'UTF-16 LE with its mark', bytes: () => utf16(false), damaged: false },
  { what: 'UTF-16 BE with its mark', bytes: () => utf16(true), damaged: false },
];

test.each(cases)(
  '$what: signed in, every draft listed, the bytes kept beside',
  async ({ bytes, damaged }) => {
    const original = bytes();
    const s = await startOn(original);
    const rows = await s.waitFor<string[]>(
      `const rows = [...document.querySelectorAll('.kx-history-table tbody tr')]
         .filter((r) => /\\/0{8}-/.test(r.querySelector('a')?.getAttribute('href') ?? ''))
         .map((r) => r.textContent);
       return rows.length >= 4 && rows;`,
      30_000,
    );
    // Signed in as before, with nothing to tell.
    expect(await s.execute(`return !!document.querySelector('.kx-sidebar')`)).toBe(true);
    expect(await s.execute(`return !!document.querySelector('[role="dialog"]')`)).toBe(false);
    expect(rows).toHaveLength(4);
    const shown = damaged ? `${titles[0].slice(0, 4)}\uFFFD${titles[0].slice(4)}` : titles[0];
    expect(rows.some((r) => r.includes(shown))).toBe(true);
    for (const title of titles.slice(1)) expect(rows.some((r) => r.includes(title))).toBe(true);

    const copies = asideCopies();
    expect(copies).toHaveLength(1);
    expect(readFileSync(join(storeDir(), copies[0])).equals(original)).toBe(true);
    // The file itself is UTF-8 again.
    const now = readFileSync(join(storeDir(), 'settings.json'));
    expect(now.toString('utf8')).toContain(JSON.stringify(shown));
    expect(Buffer.from(now.toString('utf8')).equals(now)).toBe(true);
  },
  90_000,
);

test('a file that is no JSON at all: the teacher is told it was set aside, and where', async () => {
  const broken = Buffer.from(text.slice(0, text.length / 2));
  const s = await startOn(broken);
  const notice = await s.waitFor<string>(
    `const d = document.querySelector('[role="dialog"]');
     return d?.textContent.includes('Không đọc được file cài đặt') && d.textContent;`,
    30_000,
  );
  const copies = asideCopies();
  expect(copies).toHaveLength(1);
  expect(readFileSync(join(storeDir(), copies[0])).equals(broken)).toBe(true);
  expect(notice).toContain(join(storeDir(), copies[0]));
  expect(notice).toContain('File cài đặt bị hỏng nên đã được để riêng');

  // Once read, it goes, and the sign-in screen is there.
  await s.execute(
    `[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Đã hiểu').click()`,
  );
  await s.waitFor(`return !document.querySelector('[role="dialog"]')`);
  expect(await s.execute(`return !!document.querySelector('#login-email')`)).toBe(true);
}, 90_000);
