import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AppError, messageFor } from '../core/errors';
import { createLocalStorageAdapter } from '../core/storage/local-storage-adapter';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import { createBrowserFileExport } from './browser-file-export';
import { messageText } from '../core/native/bridge';
import { DOCX_MIME, LAST_DIR_KEY, MAX_DOCX_BYTES } from './file-export';
import { createNativeFileExport, folderOf, TOO_LARGE } from './native-file-export';

const BYTES = new Uint8Array([80, 75, 3, 4, 255]);

beforeEach(() => localStorage.clear());

describe('native file export', () => {
  function setup(reply: unknown) {
    const storage = createLocalStorageAdapter();
    const invoke = vi.fn(async () => {
      if (reply instanceof Error) throw reply.message;
      return reply;
    });
    return { storage, invoke, fileExport: createNativeFileExport(invoke, storage) };
  }

  test('sends the name, the remembered folder and one number per byte', async () => {
    const { storage, invoke, fileExport } = setup({ path: null, opened: false, openError: null });
    await fileExport.saveAndOpen(BYTES, 'KHBD_Toan12_Bai1.docx');
    await storage.set(LAST_DIR_KEY, '/home/gv/Tài liệu');
    await fileExport.saveAndOpen(BYTES, 'KHBD_Toan12_Bai1.docx');
    expect(invoke.mock.calls).toEqual([
      [
        'save_and_open_docx',
        { suggestedName: 'KHBD_Toan12_Bai1.docx', defaultDir: null, bytes: [80, 75, 3, 4, 255] },
      ],
      [
        'save_and_open_docx',
        {
          suggestedName: 'KHBD_Toan12_Bai1.docx',
          defaultDir: '/home/gv/Tài liệu',
          bytes: [80, 75, 3, 4, 255],
        },
      ],
    ]);
  });

  test('a cancelled dialog is a quiet outcome and leaves the folder as it was', async () => {
    const { storage, fileExport } = setup({ path: null, opened: false, openError: null });
    await storage.set(LAST_DIR_KEY, '/home/gv');
    expect(await fileExport.saveAndOpen(BYTES, 'De.docx')).toEqual({
      ok: true,
      value: { kind: 'cancelled' },
    });
    expect(await storage.get(LAST_DIR_KEY)).toBe('/home/gv');
  });

  test.each([
    ['/home/gv/Tài liệu/Bai1.docx', '/home/gv/Tài liệu'],
    ['C:\\Users\\gv\\Documents\\Bai1.docx', 'C:\\Users\\gv\\Documents'],
    ['/Bai1.docx', ''],
    ['Bai1.docx', 'Bai1.docx'],
  ])('opened %s: the outcome carries the path, %j is remembered', async (path, folder) => {
    const { storage, fileExport } = setup({ path, opened: true, openError: null });
    expect(await fileExport.saveAndOpen(BYTES, 'Bai1.docx')).toEqual({
      ok: true,
      value: { kind: 'opened', path },
    });
    expect(await storage.get(LAST_DIR_KEY)).toBe(folder);
    expect(folderOf(path)).toBe(folder);
  });

  test('saved but not opened: EXPORT_OPEN_FAILED with the path, folder still remembered', async () => {
    const path = '/home/gv/De.docx';
    const { storage, fileExport } = setup({ path, opened: false, openError: 'no handler' });
    const r = await fileExport.saveAndOpen(BYTES, 'De.docx');
    expect(r.ok).toBe(false);
    const error = (r as { error: AppError }).error;
    expect(error).toBeInstanceOf(AppError);
    expect([error.code, error.message, error.cause, error.context]).toEqual([
      'EXPORT_OPEN_FAILED',
      'không mở được file',
      'no handler',
      { path },
    ]);
    expect(messageFor(error)).toBe('Đã lưu file nhưng không mở được bằng Word: /home/gv/De.docx');
    expect(await storage.get(LAST_DIR_KEY)).toBe('/home/gv');
  });

  test.each([
    ['a refusal', new Error('chỉ lưu được file .docx'), 'chỉ lưu được file .docx'],
    ['an answer of the wrong shape', 'oops', expect.any(Error)],
  ])('%s is EXPORT_FAILED and never throws', async (_, reply, cause) => {
    const { storage, fileExport } = setup(reply);
    const r = await fileExport.saveAndOpen(BYTES, 'De.docx');
    expect(r.ok).toBe(false);
    const error = (r as { error: AppError }).error;
    expect([error.code, error.message, error.cause]).toEqual([
      'EXPORT_FAILED',
      'ghi file thất bại',
      cause,
    ]);
    expect(await storage.get(LAST_DIR_KEY)).toBeUndefined();
  });

  test("a document above the cap is refused in the command's words, before any call", async () => {
    const { invoke, fileExport } = setup({ path: null, opened: false, openError: null });
    const r = await fileExport.saveAndOpen(new Uint8Array(MAX_DOCX_BYTES + 1), 'De.docx');
    expect(invoke).not.toHaveBeenCalled();
    expect(r.ok).toBe(false);
    const error = (r as { error: AppError }).error;
    expect([error.code, error.cause]).toEqual(['EXPORT_FAILED', 'tài liệu lớn hơn 15 MiB']);
    expect(TOO_LARGE).toBe('tài liệu lớn hơn 15 MiB');
  });

  test('a document at the cap, of the longest bytes, fits in one command message', () => {
    const message = (bytes: number[]) => {
      const written = messageText({
        cmd: 'save_and_open_docx',
        args: {
          suggestedName: 'Đ'.repeat(255),
          defaultDir: '/home/gv/' + 'thư mục/'.repeat(400),
          bytes,
        },
      });
      return new TextEncoder().encode((written as { text: string }).text).length;
    };
    // Every byte written as "255," but the last, which has no comma.
    const longestByte = message([255, 255]) - message([255]);
    expect(longestByte).toBe(4);
    const size = message([255]) + (MAX_DOCX_BYTES - 1) * longestByte;
    // The channel's limit on one message.
    expect(size).toBeLessThanOrEqual(64 * 1024 * 1024);
  });

  test('a storage that fails to read or write does not stop the export', async () => {
    const broken: StorageAdapter = {
      get: () => Promise.reject(new Error('hỏng')),
      set: () => Promise.reject(new Error('đầy')),
      flush: async () => {},
    };
    const invoke = vi.fn(async () => ({ path: '/tmp/De.docx', opened: true, openError: null }));
    const r = await createNativeFileExport(invoke, broken).saveAndOpen(BYTES, 'De.docx');
    expect(r).toEqual({ ok: true, value: { kind: 'opened', path: '/tmp/De.docx' } });
    expect(invoke).toHaveBeenCalledWith(
      'save_and_open_docx',
      expect.objectContaining({ defaultDir: null }),
    );
  });
});

describe('browser file export', () => {
  const url = URL as unknown as {
    createObjectURL?: (b: Blob) => string;
    revokeObjectURL?: (u: string) => void;
  };
  let created: Blob[];
  let revoked: string[];
  let clicked: HTMLAnchorElement[];

  beforeEach(() => {
    vi.useFakeTimers();
    created = [];
    revoked = [];
    clicked = [];
    url.createObjectURL = (b) => (created.push(b), `blob:docx-${created.length}`);
    url.revokeObjectURL = (u) => void revoked.push(u);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete url.createObjectURL;
    delete url.revokeObjectURL;
  });

  test('downloads under the proposed name and frees the address a second later', async () => {
    const r = await createBrowserFileExport().saveAndOpen(BYTES, 'De_GiuaKyI_Toan12.docx');
    expect(r).toEqual({ ok: true, value: { kind: 'opened', path: 'De_GiuaKyI_Toan12.docx' } });
    expect(created).toHaveLength(1);
    expect(created[0].type).toBe(DOCX_MIME);
    expect(created[0].size).toBe(BYTES.length);
    expect(clicked.map((a) => [a.href, a.download])).toEqual([
      ['blob:docx-1', 'De_GiuaKyI_Toan12.docx'],
    ]);
    vi.advanceTimersByTime(999);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(['blob:docx-1']);
    expect(localStorage.length).toBe(0);
  });

  test('a browser that cannot make the download gives EXPORT_FAILED', async () => {
    url.createObjectURL = () => {
      throw new Error('no blobs here');
    };
    const r = await createBrowserFileExport().saveAndOpen(BYTES, 'De.docx');
    expect(r.ok).toBe(false);
    const error = (r as { error: AppError }).error;
    expect([error.code, error.message, (error.cause as Error).message]).toEqual([
      'EXPORT_FAILED',
      'tải file thất bại',
      'no blobs here',
    ]);
  });
});
