// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createNativeUpdaterPort, progressReporter } from './native-port';
import { UpdateFailure } from './update-failure';
import type { DownloadEvent, Invoke, Listen } from './updater-plugin';

/** The shell as the port sees it: commands answered by `answer`, events sent with `emit`. */
function shell(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const invoke = (async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    return answer(cmd, args);
  }) as Invoke;
  const listen: Listen = async (event, handler) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  };
  const emit = (event: string, payload: DownloadEvent) => listeners.get(event)?.(payload);
  return { invoke, listen, calls, listeners, emit };
}

describe('download progress', () => {
  const run = (events: DownloadEvent[]) => {
    const seen: Array<number | null> = [];
    const report = progressReporter((p) => seen.push(p));
    events.forEach(report);
    return seen;
  };
  const progress = (chunkLength: number): DownloadEvent => ({
    event: 'Progress',
    data: { chunkLength },
  });

  it.each<[string, DownloadEvent[], Array<number | null>]>([
    [
      'a known total: running count, rounded, then 100',
      [
        { event: 'Started', data: { contentLength: 300 } },
        progress(1),
        progress(100),
        progress(149),
        progress(50),
        { event: 'Finished' },
      ],
      [0, 34, 83, 100, 100],
    ],
    [
      'an unknown total: null until Finished',
      [
        { event: 'Started', data: { contentLength: null } },
        progress(10),
        progress(10),
        { event: 'Finished' },
      ],
      [null, null, 100],
    ],
    [
      'a total of 0 counts as unknown',
      [{ event: 'Started', data: { contentLength: 0 } }, progress(5)],
      [null],
    ],
    [
      'more than announced is capped at 100',
      [{ event: 'Started', data: { contentLength: 10 } }, progress(8), progress(8)],
      [80, 100],
    ],
  ])('%s', (_name, events, expected) => {
    expect(run(events)).toEqual(expected);
  });
});

describe('native updater port', () => {
  const metadata = {
    rid: 7,
    currentVersion: '0.2.1',
    version: '0.3.0',
    date: '2026-03-01T00:00:00Z',
    body: '\n  Sửa lỗi xuất Word.  \n',
  };

  it('asks whether self-update is supported; a refused question counts as false', async () => {
    const yes = shell((cmd) => (cmd === 'updater_self_update_supported' ? true : null));
    expect((await createNativeUpdaterPort(yes)).selfUpdate).toBe(true);
    const refused = shell(() => {
      throw 'Command updater_self_update_supported not found';
    });
    expect((await createNativeUpdaterPort(refused)).selfUpdate).toBe(false);
  });

  it('check: null when nothing is newer; otherwise the version and trimmed notes', async () => {
    let answer: unknown = null;
    const s = shell((cmd) => (cmd === 'plugin:updater|check' ? answer : true));
    const port = await createNativeUpdaterPort(s);
    expect(await port.check()).toBeNull();
    expect(s.calls.at(-1)).toEqual(['plugin:updater|check', { timeout: 15000 }]);
    answer = metadata;
    expect((await port.check())?.info).toEqual({ version: '0.3.0', notes: 'Sửa lỗi xuất Word.' });
    answer = { ...metadata, body: null };
    expect((await port.check())?.info.notes).toBe('');
  });

  it('download follows its events, install names the download, a new download releases the old one', async () => {
    let downloads = 0;
    const s = shell((cmd, args) => {
      switch (cmd) {
        case 'plugin:updater|check':
          return metadata;
        case 'plugin:updater|download': {
          const channel = args.onEvent as string;
          s.emit(channel, { event: 'Started', data: { contentLength: 200 } });
          s.emit(channel, { event: 'Progress', data: { chunkLength: 50 } });
          s.emit(channel, { event: 'Progress', data: { chunkLength: 150 } });
          s.emit(channel, { event: 'Finished' });
          return 100 + ++downloads;
        }
        default:
          return null;
      }
    });
    const port = await createNativeUpdaterPort(s);
    const update = (await port.check())!;
    await expect(update.install()).rejects.toThrow('install called before download');

    const seen: Array<number | null> = [];
    await update.download((p) => seen.push(p));
    expect(seen).toEqual([25, 100, 100]);
    expect(s.listeners.size).toBe(0); // the event channel is closed with the download
    await update.download(() => {});
    await update.install();
    const commands = s.calls.map(([cmd, args]) => [cmd, args]).slice(2);
    expect(commands).toEqual([
      ['plugin:updater|download', { rid: 7, onEvent: 'updater://download/7/1' }],
      ['plugin:resources|close', { rid: 101 }],
      ['plugin:updater|download', { rid: 7, onEvent: 'updater://download/7/2' }],
      ['plugin:updater|install', { updateRid: 7, bytesRid: 102 }],
    ]);
  });

  it.each<[string, 'download' | 'install', string, string]>([
    [
      'a refused signature',
      'download',
      'UPDATE_SIGNATURE_INVALID: chữ ký minisign bị từ chối: chữ ký không khớp với tệp',
      'UPDATE_SIGNATURE_INVALID',
    ],
    [
      'a network failure whose address holds "signature"',
      'download',
      'UPDATE_DOWNLOAD_FAILED: không tải được https://x/signature/app: Connection refused',
      'UPDATE_DOWNLOAD_FAILED',
    ],
    [
      'a full disk while downloading',
      'download',
      'UPDATE_DISK_FULL: không ghi được tệp tải về: No space left on device',
      'UPDATE_DISK_FULL',
    ],
    [
      'a text without a code, naming "signature"',
      'download',
      'invalid args `rid` for command `plugin:updater|download`: signature',
      'UPDATE_DOWNLOAD_FAILED',
    ],
    [
      'a folder that cannot be written',
      'install',
      'UPDATE_NO_PERMISSION: không ghi được vào thư mục cài đặt /opt/signature: Permission denied',
      'UPDATE_NO_PERMISSION',
    ],
    [
      'a full disk while installing',
      'install',
      'UPDATE_DISK_FULL: không ghi được bản mới cho /opt/app: No space left on device',
      'UPDATE_DISK_FULL',
    ],
    ['a code the page does not know', 'install', 'UPDATE_LATER_KIND: x', 'UPDATE_INSTALL_FAILED'],
    [
      'a text without a code',
      'install',
      'Command plugin:updater|install not found',
      'UPDATE_INSTALL_FAILED',
    ],
  ])(
    '%s in the %s is an UpdateFailure with the code at its head',
    async (_name, step, text, code) => {
      const s = shell((cmd) => {
        if (cmd === `plugin:updater|${step}`) throw text;
        return cmd === 'plugin:updater|check' ? metadata : 1;
      });
      const update = (await (await createNativeUpdaterPort(s)).check())!;
      if (step === 'install') await update.download(() => {});
      const failure = await (
        step === 'download' ? update.download(() => {}) : update.install()
      ).then(
        () => null,
        (e: unknown) => e,
      );
      expect(failure).toBeInstanceOf(UpdateFailure);
      expect(failure).toMatchObject({ code, message: text });
    },
  );

  it('relaunch restarts the process; the download page is the native command', async () => {
    const s = shell(() => null);
    const port = await createNativeUpdaterPort(s);
    await port.relaunch();
    await port.openDownloadPage();
    expect(s.calls.slice(1).map(([cmd]) => cmd)).toEqual([
      'plugin:process|restart',
      'updater_open_download_page',
    ]);
  });
});
