// Self-update in the real program window: the test build of the program is copied into a
// temporary folder and pointed at a local HTTPS feed (the fake service over a certificate of
// a test authority) that offers a program signed with a key made for the test.
//
// The "new version" is a small script: once installed over the copy, the restart runs it in
// place of the program, and it writes down its version and process id.
import { afterEach, beforeAll, expect, test } from 'vitest';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createFakeService, type FakeService } from '../tools/fake-service/server.mjs';
import {
  makeCertificates,
  makeSigningKey,
  type SigningKey,
  type TestCertificates,
} from './update-fixtures';
import { setUpProfileNative, signInNative } from './sign-in';
import { running, startProgram, TEST_PROGRAM, type Session } from './webdriver';

const SIGNATURE_FAILURE =
  'Không cập nhật được: bản cập nhật không hợp lệ (sai chữ ký). Vui lòng báo hỗ trợ.';

let root: string;
let certs: TestCertificates;
let key: SigningKey;
let session: Session | undefined;
let fake: FakeService | undefined;
let work: string | undefined;

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'mentaro-updates-'));
  certs = makeCertificates(root);
  key = makeSigningKey(root);
  return () => rmSync(root, { recursive: true, force: true, maxRetries: 10 });
});

afterEach(async () => {
  await session?.close();
  session = undefined;
  await fake?.close();
  fake = undefined;
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 10 });
  work = undefined;
});

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

/** The stand-in for version 0.3.0, padded so that its download takes a few chunks. */
function newVersion(marker: string): Buffer {
  const script =
    '#!/bin/sh\n' +
    '# Tavira AI 0.3.0, stand-in for the update tests\n' +
    `printf '0.3.0 %s\\n' "$$" > '${marker}'\n` +
    'exit 0\n';
  return Buffer.concat([Buffer.from(script), Buffer.alloc(1_500_000, '#')]);
}

interface Installed {
  dir: string;
  program: string;
  home: string;
  tmp: string;
  marker: string;
}

/** A copy of the test program in its own folder, as an installed program would be. */
function install(): Installed {
  work = mkdtempSync(join(tmpdir(), 'mentaro-installed-'));
  const dir = join(work, 'app');
  const home = join(work, 'home');
  const tmp = join(work, 'tmp');
  for (const d of [dir, home, tmp]) mkdirSync(d);
  const program = join(dir, 'mentaro');
  copyFileSync(TEST_PROGRAM, program);
  chmodSync(program, 0o755);
  return { dir, program, home, tmp, marker: join(work, 'restarted') };
}

async function start(app: Installed, feedUrl: string): Promise<Session> {
  session = await startProgram({
    binary: app.program,
    recordExit: true,
    env: {
      XDG_DATA_HOME: app.home,
      XDG_CONFIG_HOME: app.home,
      TMPDIR: app.tmp,
      MENTARO_TEST_UPDATER_ENDPOINT: feedUrl,
      MENTARO_TEST_UPDATER_PUBKEY: key.pubkey,
      MENTARO_TEST_CA_FILE: certs.caFile,
    },
  });
  await signInNative(session);
  await setUpProfileNative(session);
  await session.waitFor(`return !!document.querySelector('.kx-sidebar')`);
  return session;
}

const bannerText = `return document.querySelector('[aria-label="Cập nhật ứng dụng"] p')?.textContent`;

/** Records every label the banner's update button shows, for the test to read back. */
const watchButton = `
  window.__labels = [];
  const note = () => {
    const b = document.querySelector('[aria-label="Cập nhật ứng dụng"] button');
    const label = b?.textContent;
    if (label && window.__labels.at(-1) !== label) window.__labels.push(label);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();`;

test('a good update is found, downloaded with progress, checked, installed over the program, and the program restarts as the new version', async () => {
  const app = install();
  const bytes = newVersion(app.marker);
  fake = await createFakeService({
    tls: { key: certs.key, cert: certs.cert },
    latestVersion: '0.3.0',
    latestNotes: 'Xuất Word nhanh hơn.',
    updateArtifact: { bytes, signature: key.sign(bytes), chunkBytes: 65536, chunkDelayMs: 25 },
  });
  const s = await start(app, `${fake.url}/updates/latest.json`);
  const pid = s.programPid();

  expect(await s.waitFor<string>(bannerText)).toBe('Có bản 0.3.0 — Xuất Word nhanh hơn.');
  writeFileSync('/tmp/update-banner.png', await s.screenshot());
  await s.execute(watchButton);
  await s.click('[aria-label="Cập nhật ứng dụng"] button');

  // Read the labels while the page is there; the restart ends the session.
  let labels: string[] = [];
  const until = Date.now() + 30_000;
  while (!existsSync(app.marker) && Date.now() < until) {
    try {
      labels = await s.execute<string[]>('return window.__labels');
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // The restarted process is the same process running the new file.
  expect(readFileSync(app.marker, 'utf8')).toBe(`0.3.0 ${pid}\n`);
  expect(await s.exitStatus()).toBe(0);
  expect(running(pid)).toBe(false);
  expect(sha256(readFileSync(app.program))).toBe(sha256(bytes));
  expect(statSync(app.program).mode & 0o777).toBe(0o755);
  expect(readdirSync(app.dir)).toEqual(['mentaro']);
  expect(readdirSync(app.tmp).filter((f) => f.startsWith('mentaro-update-'))).toEqual([]);

  // Progress was shown: percentages that grow, on the way from "Cập nhật".
  expect(labels[0]).toBe('Cập nhật');
  const percents = labels.flatMap((l) => /^Đang tải (\d+)%$/.exec(l)?.[1] ?? []).map(Number);
  expect(percents.length).toBeGreaterThanOrEqual(3);
  expect(percents).toEqual([...percents].sort((a, b) => a - b));
  expect(percents.at(-1)).toBeGreaterThan(50);
  expect(fake.requestsTo('/updates/latest.json')).toHaveLength(1);
  expect(fake.requestsTo('/updates/tavira-ai_0.3.0_linux-x86_64')).toHaveLength(1);
});

test('a tampered program is refused with the signature text and the installed program is untouched', async () => {
  const app = install();
  const good = newVersion(app.marker);
  const tampered = Buffer.from(good);
  tampered[20] ^= 1;
  fake = await createFakeService({
    tls: { key: certs.key, cert: certs.cert },
    latestVersion: '0.3.0',
    updateArtifact: { bytes: tampered, signature: key.sign(good) },
  });
  const before = sha256(readFileSync(app.program));
  const s = await start(app, `${fake.url}/updates/latest.json`);
  const pid = s.programPid();

  await s.waitFor(bannerText);
  await s.click('[aria-label="Cập nhật ứng dụng"] button');
  const alert = await s.waitFor<string>(
    `return document.querySelector('[aria-label="Cập nhật ứng dụng"] [role="alert"]')?.textContent`,
  );
  expect(alert).toBe(SIGNATURE_FAILURE);
  await new Promise((r) => setTimeout(r, 1000));
  writeFileSync('/tmp/update-banner-refused.png', await s.screenshot());
  expect(
    await s.execute(
      `return document.querySelector('[aria-label="Cập nhật ứng dụng"] button').textContent`,
    ),
  ).toBe('Thử lại');

  expect(fake.requestsTo('/updates/tavira-ai_0.3.0_linux-x86_64')).toHaveLength(1);
  expect(sha256(readFileSync(app.program))).toBe(before);
  expect(readdirSync(app.dir)).toEqual(['mentaro']);
  expect(readdirSync(app.tmp).filter((f) => f.startsWith('mentaro-update-'))).toEqual([]);
  expect(existsSync(app.marker)).toBe(false);
  expect(running(pid)).toBe(true);
  expect(await s.alive()).toBe(true);
});

test('an http feed is refused before any request', async () => {
  const app = install();
  fake = await createFakeService({ latestVersion: '0.3.0' });
  expect(fake.url.startsWith('http://')).toBe(true);
  const s = await start(app, `${fake.url}/updates/latest.json`);

  const answer = await s.executeAsync<{ ok: boolean; value: string }>(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.mentaro
      .postMessage({ cmd: 'plugin:updater|check', args: { timeout: 5000 } })
      .then((value) => done({ ok: true, value }), (e) => done({ ok: false, value: String(e.message ?? e) }));`);
  expect(answer.ok).toBe(false);
  expect(answer.value).toContain('https://');
  // Neither the start-up check nor this one reached the server; no banner came up.
  expect(fake.requests).toEqual([]);
  expect(await s.execute(bannerText)).toBeNull();
});
