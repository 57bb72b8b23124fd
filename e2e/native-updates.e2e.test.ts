// Self-update in the real program window: the test build of the program is copied into a
// temporary folder and pointed at a local HTTPS feed (the fake service over a certificate of
// a test authority) that offers a program signed with a key made for the test.
//
// The "new version" is a small script: once installed over the copy, the restart runs it in
// place of the program, and it writes down its version and process id. Every flow also
// checks that no download folder ("mentaro-update-…") is left in the program's temp folder.
import { afterEach, beforeAll, describe, expect, test } from 'vitest';
import { spawn } from 'node:child_process';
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
  linuxArtifact,
  makeCertificates,
  makeSigningKey,
  type SigningKey,
  type TestCertificates,
} from './update-fixtures';
import { setUpProfileNative, signInNative } from './sign-in';
import { running, startProgram, TEST_PROGRAM, type Session } from './webdriver';
import {
  holdName,
  IN_QUEUE,
  instanceName,
  PRIMARY_OWNER,
  startSessionBus,
  type NameHolder,
  type SessionBus,
} from './session-bus';

const SIGNATURE_FAILURE =
  'Không cập nhật được: bản cập nhật không hợp lệ (sai chữ ký). Vui lòng báo hỗ trợ.';
const DOWNLOAD_FAILURE =
  'Không cập nhật được: lỗi mạng khi tải bản mới, kiểm tra kết nối rồi thử lại.';
/** The release the fake service offers, as its signature must name it. */
const RELEASE = { version: '0.3.0', file: linuxArtifact('0.3.0') };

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

/** The download folders in the program's temp folder. */
const downloadFolders = (app: Installed) =>
  readdirSync(app.tmp).filter((f) => f.startsWith('mentaro-update-'));

/** Starts the installed copy against the feed; the page is left on its first screen. */
async function launch(
  app: Installed,
  feedUrl: string,
  options: { env?: Record<string, string>; binary?: string } = {},
): Promise<Session> {
  session = await startProgram({
    binary: options.binary ?? app.program,
    recordExit: options.binary === undefined,
    env: {
      XDG_DATA_HOME: app.home,
      XDG_CONFIG_HOME: app.home,
      TMPDIR: app.tmp,
      MENTARO_TEST_UPDATER_ENDPOINT: feedUrl,
      MENTARO_TEST_UPDATER_PUBKEY: key.pubkey,
      MENTARO_TEST_CA_FILE: certs.caFile,
      ...options.env,
    },
  });
  return session;
}

async function start(
  app: Installed,
  feedUrl: string,
  env: Record<string, string> = {},
): Promise<Session> {
  const session = await launch(app, feedUrl, { env });
  await signInNative(session);
  await setUpProfileNative(session);
  await session.waitFor(`return !!document.querySelector('.kx-sidebar')`);
  return session;
}

/** A command sent straight to the shell, as the page's bridge sends it. */
function call<T>(
  s: Session,
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<{ ok: boolean; value: T }> {
  return s.executeAsync(
    `const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.mentaro
      .postMessage({ cmd: arguments[0], args: arguments[1] })
      .then((value) => done({ ok: true, value }), (e) => done({ ok: false, value: String(e.message ?? e) }));`,
    [cmd, args],
  );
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
    updateArtifact: {
      bytes,
      signature: key.sign(bytes, RELEASE),
      chunkBytes: 65536,
      chunkDelayMs: 25,
    },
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
  expect(downloadFolders(app)).toEqual([]);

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
    updateArtifact: { bytes: tampered, signature: key.sign(good, RELEASE) },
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
  expect(downloadFolders(app)).toEqual([]);
  expect(existsSync(app.marker)).toBe(false);
  expect(running(pid)).toBe(true);
  expect(await s.alive()).toBe(true);
});

test('an http feed is refused before any request', async () => {
  const app = install();
  fake = await createFakeService({ latestVersion: '0.3.0' });
  expect(fake.url.startsWith('http://')).toBe(true);
  const s = await start(app, `${fake.url}/updates/latest.json`);

  const answer = await call<string>(s, 'plugin:updater|check', { timeout: 5000 });
  expect(answer.ok).toBe(false);
  expect(answer.value).toContain('https://');
  // Neither the start-up check nor this one reached the server; no banner came up.
  expect(fake.requests).toEqual([]);
  expect(await s.execute(bannerText)).toBeNull();
});

const bannerAlert = `return document.querySelector('[aria-label="Cập nhật ứng dụng"] [role="alert"]')?.textContent ?? null`;
const bannerButton = `return document.querySelector('[aria-label="Cập nhật ứng dụng"] button')?.textContent`;

test('an older program signed for its own version is refused when the feed offers it as newer', async () => {
  const app = install();
  const older = Buffer.from('#!/bin/sh\n# Tavira AI 0.2.0\nexit 0\n');
  fake = await createFakeService({
    tls: { key: certs.key, cert: certs.cert },
    latestVersion: '0.3.0',
    updateArtifact: {
      bytes: older,
      signature: key.sign(older, { version: '0.2.0', file: RELEASE.file }),
    },
  });
  const before = sha256(readFileSync(app.program));
  const s = await start(app, `${fake.url}/updates/latest.json`);
  await s.waitFor(bannerText);
  await s.click('[aria-label="Cập nhật ứng dụng"] button');
  expect(await s.waitFor<string>(bannerAlert)).toBe(SIGNATURE_FAILURE);
  expect(sha256(readFileSync(app.program))).toBe(before);
  expect(downloadFolders(app)).toEqual([]);
});

test('a feed nested 200,000 levels deep at start: the check is refused and the program runs on', async () => {
  const app = install();
  const entry = { url: 'https://127.0.0.1:1/x', signature: 'c2ln' };
  const deep =
    JSON.stringify({ version: '9.9.9', platforms: { 'linux-x86_64': entry } }).slice(0, -1) +
    `,"x":${'['.repeat(200_000)}${']'.repeat(200_000)}}`;
  expect(deep.length).toBeLessThan(1 << 20);
  fake = await createFakeService({ tls: { key: certs.key, cert: certs.cert } });
  fake.script('/updates/latest.json', { status: 200, raw: deep }, { status: 200, raw: deep });
  const s = await launch(app, `${fake.url}/updates/latest.json`);
  const pid = s.programPid();
  await s.waitFor(`return !!document.querySelector('#login-email')`);
  await expect.poll(() => fake!.requestsTo('/updates/latest.json').length).toBe(1);
  // The crash came a fraction of a second after the feed arrived.
  await new Promise((r) => setTimeout(r, 1500));
  expect(running(pid)).toBe(true);
  expect(await s.alive()).toBe(true);
  expect(await s.execute(bannerText)).toBeNull();

  const answer = await call<string>(s, 'plugin:updater|check', { timeout: 5000 });
  expect(answer.ok).toBe(false);
  expect(answer.value).toContain('lồng sâu');
  expect(running(pid)).toBe(true);
});

test('a trickling download ends with the download sentence within its limits, and leaves no folder', async () => {
  const app = install();
  // One byte a second: far below the floor speed of this run (100 B/s over 2 s).
  const bytes = newVersion(app.marker).subarray(0, 4000);
  fake = await createFakeService({
    tls: { key: certs.key, cert: certs.cert },
    latestVersion: '0.3.0',
    updateArtifact: {
      bytes,
      signature: key.sign(bytes, RELEASE),
      chunkBytes: 1,
      chunkDelayMs: 1000,
    },
  });
  const s = await start(app, `${fake.url}/updates/latest.json`, {
    MENTARO_TEST_UPDATER_DOWNLOAD_LIMITS: '6000,100,2',
  });
  await s.waitFor(bannerText);
  let began = Date.now();
  await s.click('[aria-label="Cập nhật ứng dụng"] button');
  expect(await s.waitFor<string>(bannerAlert, 10_000)).toBe(DOWNLOAD_FAILURE);
  const trickled = Date.now() - began;
  expect(trickled).toBeLessThan(6000);
  expect(await s.execute(bannerButton)).toBe('Thử lại');
  expect(downloadFolders(app)).toEqual([]);

  // Fast enough for the floor, too slow for the whole limit (6 s): ends at the limit.
  const long = newVersion(app.marker);
  fake.setUpdateArtifact({
    bytes: long,
    signature: key.sign(long, RELEASE),
    chunkBytes: 2000,
    chunkDelayMs: 50,
  });
  began = Date.now();
  await s.click('[aria-label="Cập nhật ứng dụng"] button');
  await s.waitFor(`return ${bannerAlert.slice('return '.length)} === null`);
  expect(await s.waitFor<string>(bannerAlert, 15_000)).toBe(DOWNLOAD_FAILURE);
  const slow = Date.now() - began;
  expect(slow).toBeGreaterThan(5000);
  expect(slow).toBeLessThan(10_000);
  expect(downloadFolders(app)).toEqual([]);
  writeFileSync('/tmp/update-banner-stalled.png', await s.screenshot());
});

test('a download under way when the program ends is removed; one a killed program left goes at the next start', async () => {
  const app = install();
  const bytes = newVersion(app.marker).subarray(0, 4000);
  fake = await createFakeService({
    tls: { key: certs.key, cert: certs.cert },
    latestVersion: '0.3.0',
    updateArtifact: {
      bytes,
      signature: key.sign(bytes, RELEASE),
      chunkBytes: 1,
      chunkDelayMs: 1000,
    },
  });
  let s = await start(app, `${fake.url}/updates/latest.json`);
  await s.waitFor(bannerText);
  await s.click('[aria-label="Cập nhật ứng dụng"] button');
  await expect.poll(() => downloadFolders(app).length).toBe(1);
  await call(s, 'plugin:window|destroy').catch(() => undefined);
  expect(await s.exitStatus()).toBe(0);
  expect(downloadFolders(app)).toEqual([]);
  await session?.close();
  session = undefined;

  // What a killed program leaves: a folder with a partial download and a lock nobody holds.
  const left = join(app.tmp, 'mentaro-update-Kx81pQ');
  mkdirSync(left, { mode: 0o700 });
  writeFileSync(join(left, 'lock'), '');
  writeFileSync(join(left, 'program'), bytes.subarray(0, 100));
  s = await launch(app, `${fake.url}/updates/latest.json`);
  await expect.poll(() => downloadFolders(app), { timeout: 10_000 }).toEqual([]);
  expect(await s.alive()).toBe(true);
});

/** A start of the program on the installed copy's data folder, to its end. */
async function startAgain(
  app: Installed,
  env: Record<string, string>,
): Promise<{ pid: number; ended: Promise<{ status: number | null; stderr: string }> }> {
  const second = spawn(TEST_PROGRAM, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: app.home,
      XDG_CONFIG_HOME: app.home,
      TMPDIR: app.tmp,
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  second.stderr!.on('data', (d: Buffer) => (stderr += d.toString()));
  const ended = new Promise<{ status: number | null; stderr: string }>((resolve) => {
    const timer = setTimeout(() => {
      second.kill('SIGKILL');
      resolve({ status: null, stderr });
    }, 20_000);
    second.once('exit', (code) => {
      clearTimeout(timer);
      resolve({ status: code, stderr });
    });
  });
  return { pid: second.pid!, ended };
}

const REFUSED = 'đang chạy với thư mục dữ liệu';

describe('the program keeps its bus name, on which later starts find it', () => {
  let bus: SessionBus | undefined;
  let holder: NameHolder | undefined;
  afterEach(async () => {
    // The program first: it ends when its bus does.
    await session?.close();
    session = undefined;
    holder?.stop();
    holder = undefined;
    bus?.stop();
    bus = undefined;
  });

  test('a restart that cannot start the program leaves it the one of its data folder: a second start raises its window', async () => {
    const app = install();
    bus = await startSessionBus();
    fake = await createFakeService({ tls: { key: certs.key, cert: certs.cert } });
    const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
    const s = await launch(app, `${fake.url}/updates/latest.json`, { env });
    await s.waitFor(`return !!document.querySelector('#login-email')`);
    const pid = s.programPid();

    // The program file is gone from under the running program: its new image cannot start.
    rmSync(app.program);
    expect(await call<string>(s, 'plugin:process|restart')).toEqual({
      ok: false,
      value: 'không khởi động lại được: No such file or directory',
    });
    expect(running(pid)).toBe(true);

    // Started again on the same data, the program hands over to the running one and ends.
    const { status, stderr } = await (await startAgain(app, env)).ended;
    expect(stderr).not.toContain(REFUSED);
    expect(status).toBe(0);
    expect(await s.alive()).toBe(true);

    // It still ends as a program does.
    await call(s, 'plugin:window|destroy').catch(() => undefined);
    expect(await s.exitStatus()).toBe(0);
    expect(running(pid)).toBe(false);
  });

  test('a start that takes the name while a failed restart has let go of it gives it back, and later starts hand over', async () => {
    const app = install();
    bus = await startSessionBus();
    fake = await createFakeService({ tls: { key: certs.key, cert: certs.cert } });
    const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
    const s = await launch(app, `${fake.url}/updates/latest.json`, { env });
    await s.waitFor(`return !!document.querySelector('#login-email')`);
    const pid = s.programPid();
    holder = await holdName(bus.address, instanceName(join(app.home, 'vn.norvane.mentaro')));
    expect(await holder.ask('owners')).toBe(`owners ${pid}`);

    // Waiting behind the program, the holder gets the name the moment the restart lets go
    // of it: a start that comes just then, before the program asks for it again.
    expect(await holder.ask(`request 0`)).toBe(`request ${IN_QUEUE}`);
    rmSync(app.program);
    expect((await call<string>(s, 'plugin:process|restart')).ok).toBe(false);
    await holder.line((l) => l === `owner ${holder!.pid}`);
    // The program waits for it behind that start, not refused.
    expect(await holder.ask('owners')).toBe(`owners ${holder.pid} ${pid}`);

    // The start lets go of it, as one that the store's lock refused: it is the program's.
    await holder.ask('release');
    await holder.line((l) => l === `owner ${pid}`);

    // Later starts hand over to the program and end; it keeps its name.
    for (let i = 0; i < 2; i++) {
      const { status, stderr } = await (await startAgain(app, env)).ended;
      expect(stderr).not.toContain(REFUSED);
      expect(status).toBe(0);
    }
    expect(await holder.ask('owners')).toBe(`owners ${pid}`);
    expect(await s.alive()).toBe(true);
  });

  test('a start that took the name while another program holds the data folder lets go of it and hands over', async () => {
    const app = install();
    bus = await startSessionBus();
    fake = await createFakeService({ tls: { key: certs.key, cert: certs.cert } });
    // The program on the folder without a bus: it holds the folder but not the name.
    const s = await launch(app, `${fake.url}/updates/latest.json`, {
      env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(app.tmp, 'no-bus')}` },
    });
    await s.waitFor(`return !!document.querySelector('#login-email')`);
    holder = await holdName(bus.address, instanceName(join(app.home, 'vn.norvane.mentaro')));

    // A start on the bus takes the free name; the holder asks for it behind that start, as
    // the program that had let go of it around a failed restart does.
    const second = await startAgain(app, { DBUS_SESSION_BUS_ADDRESS: bus.address });
    await holder.line((l) => l === `owner ${second.pid}`);
    expect(await holder.ask('request 0')).toMatch(
      new RegExp(`^request (${PRIMARY_OWNER}|${IN_QUEUE})$`),
    );

    // Refused by the store's lock, the start lets go of the name and hands over to the
    // holder, now its owner, instead of showing that the program runs already.
    await holder.line((l) => l === 'activated');
    const { status, stderr } = await second.ended;
    expect(stderr).not.toContain(REFUSED);
    expect(status).toBe(0);
    expect(await holder.ask('owners')).toBe(`owners ${holder.pid}`);
    expect(await s.alive()).toBe(true);
  });
});

describe('a program installed in a folder this account cannot write', () => {
  /** Runs the installed copy with its folder mounted read-only, in a mount namespace of its own. */
  function readOnlyWrapper(app: Installed): string {
    const wrapper = join(work!, 'read-only.sh');
    writeFileSync(
      wrapper,
      `#!/bin/sh\nexec unshare -m sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' ` +
        `sh '${app.dir}' '${app.program}' "$@"\n`,
    );
    chmodSync(wrapper, 0o755);
    return wrapper;
  }

  /** A stand-in browser that writes down what it is asked to open. */
  function recordingBrowser(app: Installed): string {
    const visits = join(work!, 'visits.txt');
    const browser = join(work!, 'browser.sh');
    writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${visits}'\n`);
    chmodSync(browser, 0o755);
    mkdirSync(join(app.home, 'applications'), { recursive: true });
    writeFileSync(
      join(app.home, 'applications', 'e2e-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${browser} %u\n` +
        'MimeType=x-scheme-handler/https;\n',
    );
    writeFileSync(
      join(app.home, 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n',
    );
    return visits;
  }

  let service: FakeService | undefined;
  afterEach(async () => {
    await service?.close();
    service = undefined;
  });

  test('self-update is not offered: the required-update screen offers the download page', async () => {
    const app = install();
    const visits = recordingBrowser(app);
    const bytes = newVersion(app.marker);
    fake = await createFakeService({
      tls: { key: certs.key, cert: certs.cert },
      latestVersion: '0.3.0',
      updateArtifact: { bytes, signature: key.sign(bytes, RELEASE) },
    });
    // The service (plain HTTP, as a window test may reach it) demands 0.2.2.
    service = await createFakeService({ minAppVersion: '0.2.2' });
    const s = await launch(app, `${fake.url}/updates/latest.json`, {
      binary: readOnlyWrapper(app),
      env: { MENTARO_TEST_CONNECT_SRC: service.url },
    });
    await s.waitFor('return document.readyState === "complete"');
    await s.navigate(
      `mentaro://localhost/index.html?e2e-service=${encodeURIComponent(service.url)}`,
    );
    expect((await call<boolean>(s, 'updater_self_update_supported')).value).toBe(false);

    const screen = `document.querySelector('.kx-blocking')`;
    const description = await s.waitFor<string>(
      `const d = ${screen};
       return d && document.getElementById(d.getAttribute('aria-describedby'))?.textContent`,
    );
    expect(description).toBe(
      'Máy chủ yêu cầu bản 0.2.2 trở lên; thầy cô đang dùng bản 0.2.1. Bấm Tải bản mới để tải bộ cài.',
    );
    expect(
      await s.execute(`return [...${screen}.querySelectorAll('button')].map((b) => b.textContent)`),
    ).toEqual(['Tải bản mới', 'Thoát']);
    writeFileSync('/tmp/update-required-read-only.png', await s.screenshot());
    await s.execute(
      `[...${screen}.querySelectorAll('button')].find((b) => b.textContent === 'Tải bản mới').click()`,
    );
    await expect
      .poll(() => (existsSync(visits) ? readFileSync(visits, 'utf8') : ''))
      .toBe('https://api.norvane.vn/updates/\n');
    expect(fake.requestsTo(`/updates/${RELEASE.file}`)).toHaveLength(0);
  });

  test('an install tried anyway fails as a permission failure, a tampered download as a signature failure, and no folder remains', async () => {
    const app = install();
    const bytes = newVersion(app.marker);
    fake = await createFakeService({
      tls: { key: certs.key, cert: certs.cert },
      latestVersion: '0.3.0',
      updateArtifact: { bytes, signature: key.sign(bytes, RELEASE) },
    });
    const before = sha256(readFileSync(app.program));
    const s = await launch(app, `${fake.url}/updates/latest.json`, {
      binary: readOnlyWrapper(app),
    });
    await s.waitFor(`return !!document.querySelector('#login-email')`);

    const check = await call<{ rid: number }>(s, 'plugin:updater|check', { timeout: 5000 });
    expect(check.ok).toBe(true);
    const updateRid = check.value.rid;
    for (const [name, prepare, code] of [
      ['read-only folder', () => {}, 'UPDATE_NO_PERMISSION: '],
      [
        'tampered after its download',
        () => {
          const [folder] = downloadFolders(app);
          writeFileSync(join(app.tmp, folder, 'program'), '#!/bin/sh\nexit 7\n');
        },
        'UPDATE_SIGNATURE_INVALID: ',
      ],
    ] as const) {
      const download = await call<number>(s, 'plugin:updater|download', { rid: updateRid });
      expect(download.ok, name).toBe(true);
      expect(downloadFolders(app), name).toHaveLength(1);
      prepare();
      const installed = await call<string>(s, 'plugin:updater|install', {
        updateRid,
        bytesRid: download.value,
      });
      expect(installed.ok, name).toBe(false);
      expect(installed.value.startsWith(code), `${name}: ${installed.value}`).toBe(true);
      expect(downloadFolders(app), name).toEqual([]);
    }
    expect(sha256(readFileSync(app.program))).toBe(before);
    expect(await s.alive()).toBe(true);
  });
});
