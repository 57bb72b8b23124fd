// A school year of drafts in the real program window: 200 drafts made by the page's own save
// code (half full lesson plans, half 60-question exams; about 20 MB) stored before the start.
// The history lists them all; the oldest opens, is saved, and after a restart is on top.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ACCOUNT, makeDrafts, signedInSettings } from '../bench/history-size-workload';
import { startProgram, type Session } from './webdriver';

const DRAFTS = 200;
let home: string;
let session: Session | undefined;
const settingsFile = () => join(home, 'vn.norvane.mentaro', 'settings.json');
const env = () => ({ XDG_DATA_HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home });
const rowsScript = `return [...document.querySelectorAll('.kx-history-table tbody tr a')]
  .map((a) => a.getAttribute('href'))`;

let oldestId = '';

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-history-size-'));
  mkdirSync(join(home, 'vn.norvane.mentaro'), { recursive: true });
  const drafts = await makeDrafts(DRAFTS);
  // The first draft made is the oldest: a lesson plan, last in its list.
  const plans = drafts.lessonPlanDrafts;
  oldestId = (plans[plans.length - 1] as { id: string }).id;
  writeFileSync(settingsFile(), signedInSettings(drafts));
}, 120_000);

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

/** The draft rows' addresses once every stored draft is listed. */
async function draftRows(s: Session): Promise<string[]> {
  await s.waitFor(
    `return document.querySelectorAll('.kx-history-table tbody tr').length >= ${DRAFTS}`,
    60_000,
  );
  const hrefs = await s.execute<string[]>(rowsScript);
  return hrefs.filter((h) => /^#?\/(giao-an|de-kiem-tra)\/0{8}-/.test(h.replace(/^#/, '')));
}

test('200 stored drafts: listed, the oldest opened and saved, on top after a restart', async () => {
  const before = JSON.parse(readFileSync(settingsFile(), 'utf8')) as Record<string, unknown[]>;
  let s = (session = await startProgram({ env: env() }));
  const rows = await draftRows(s);
  expect(rows).toHaveLength(DRAFTS);
  expect(new Set(rows).size).toBe(DRAFTS);
  // Newest first: the first draft made is the last row.
  expect(rows[rows.length - 1]).toContain(`/giao-an/${oldestId}`);

  await s.execute(`location.hash = arguments[0]`, [`#/giao-an/${oldestId}`]);
  await s.waitFor(
    `return [...document.querySelectorAll('[role="toolbar"] button')].some((b) => b.textContent === 'Lưu nháp' && !b.disabled)`,
    30_000,
  );
  await s.execute(
    `[...document.querySelectorAll('[role="toolbar"] button')].find((b) => b.textContent === 'Lưu nháp').click()`,
  );
  await s.waitFor(`return document.body.textContent.includes('Đã lưu nháp.')`, 30_000);
  await s.close();
  session = undefined;

  // On disk: the same drafts, none lost or doubled, the saved one first.
  const after = JSON.parse(readFileSync(settingsFile(), 'utf8')) as Record<string, unknown[]>;
  const ids = (key: string, data: Record<string, unknown[]>) =>
    data[`acct:${ACCOUNT}:${key}`].map((d) => (d as { id: string }).id);
  expect(ids('lessonPlanDrafts', after)[0]).toBe(oldestId);
  expect([...ids('lessonPlanDrafts', after)].sort()).toEqual(
    [...ids('lessonPlanDrafts', before)].sort(),
  );
  expect(ids('examDrafts', after)).toEqual(ids('examDrafts', before));

  s = session = await startProgram({ env: env() });
  const again = await draftRows(s);
  expect(again).toHaveLength(DRAFTS);
  expect(again[0]).toContain(`/giao-an/${oldestId}`);
}, 300_000);

test('large messages are checked like small ones and answered in the order sent', async () => {
  await session?.close();
  const s = (session = await startProgram({ env: env() }));
  await s.waitFor('return !!window.webkit?.messageHandlers?.mentaro', 30_000);
  const r = await s.executeAsync<Record<string, unknown>>(
    `const done = arguments[arguments.length - 1];
     const channel = window.webkit.messageHandlers.mentaro;
     const call = (cmd, args) => channel.postMessage(JSON.stringify({ cmd, args }));
     const refusal = (text) => channel.postMessage(text).then(() => 'answered', (e) => String(e.message ?? e));
     (async () => {
       const rid = await call('plugin:store|load', { path: 'settings.json' });
       // About 1 MB, with a lone surrogate half that is kept as written, as in small messages.
       const big = Array.from({ length: 4000 }, (_, i) => ({ id: 'd' + i, text: 'Đề \\ud800 ' + 'x'.repeat(200) }));
       // Not awaited: the get and the small set after it must still see the big set first.
       const set = call('plugin:store|set', { rid, key: 'big', value: big });
       const got = call('plugin:store|get', { rid, key: 'big' });
       const small = call('plugin:store|set', { rid, key: 'big', value: 'small' });
       const last = call('plugin:store|get', { rid, key: 'big' });
       const [, [value, exists], , [lastValue]] = await Promise.all([set, got, small, last]);
       // Another command's large argument is parsed as before (a document's bytes).
       const has = await call('plugin:store|has', { rid, key: 'big', bytes: Array.from({ length: 300000 }, (_, i) => i % 256) });
       const pad = 'x'.repeat(300000);
       done({
         exists, length: value.length, first: value[0], lastValue, has,
         invalid: await refusal('{"cmd":"plugin:store|set","args":{"rid":' + rid + ',"key":"k","value":["' + pad + '",]}}'),
         deep: await refusal('{"cmd":"plugin:store|set","args":{"rid":' + rid + ',"key":"k","value":' + '['.repeat(1200) + ']'.repeat(1200) + ',"pad":"' + pad + '"}}'),
         noName: await refusal('{"args":{"pad":"' + pad + '"}}'),
         notObject: await refusal('["' + pad + '"]'),
         stillThere: (await call('plugin:store|get', { rid, key: 'k' }))[1],
       });
     })().catch((e) => done({ error: String(e) }));`,
  );
  expect(r).toEqual({
    exists: true,
    length: 4000,
    first: { id: 'd0', text: 'Đề \ud800 ' + 'x'.repeat(200) },
    lastValue: 'small',
    has: true,
    invalid: 'invalid command message: not valid JSON',
    deep: 'invalid command message: nested deeper than 1000 levels',
    noName: 'invalid command message: no command name',
    notObject: 'invalid command message: not an object',
    stillThere: false,
  });
}, 120_000);
