import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { AppError } from '../core/errors';
import type { Logger } from '../core/logger';
import { err, ok, type Result } from '../core/result';
import { useEditingCountStore } from '../richdoc/editing-count-store';
import { createBrowserFileExport } from './browser-file-export';
import type { DocxBuildResult } from './docx-builder';
import { ExportResultBanner } from './export-result-banner';
import type { FileExport, FileExportOutcome } from './file-export';
import { useDocxExport, type BuildAction, type ExportResult } from './use-docx-export';

const BUILT: DocxBuildResult = {
  bytes: new Uint8Array([80, 75]),
  fileName: 'KHBD_Toan12_Bai1.docx',
  formulaFailures: 0,
};

let lines: [string, string, Record<string, unknown> | undefined][];
const logger: Logger = {
  info: (m, f) => lines.push(['info', m, f]),
  warn: (m, f) => lines.push(['warn', m, f]),
  error: (m, f) => lines.push(['error', m, f]),
};

beforeEach(() => {
  lines = [];
  useEditingCountStore.setState({ count: 0 });
});
afterEach(cleanup);

function runner(fileExport: FileExport) {
  return renderHook(() => useDocxExport(fileExport, logger));
}

const answering = (outcome: Awaited<ReturnType<FileExport['saveAndOpen']>>): FileExport => ({
  saveAndOpen: vi.fn(async () => outcome),
});

const built = (over: Partial<DocxBuildResult> = {}): BuildAction =>
  vi.fn(async () => ({ ...BUILT, ...over }));

describe('export runner', () => {
  test('a saved and opened document: ok result, one log line, busy only meanwhile', async () => {
    let release!: () => void;
    const fileExport: FileExport = {
      saveAndOpen: vi.fn(
        () =>
          new Promise<Result<FileExportOutcome>>((resolve) => {
            release = () => resolve(ok({ kind: 'opened', path: '/home/gv/KHBD.docx' }));
          }),
      ),
    };
    const { result } = runner(fileExport);
    let running!: Promise<void>;
    act(() => {
      running = result.current.run(built({ formulaFailures: 2 }));
    });
    expect(result.current.exporting).toBe(true);
    await vi.waitFor(() =>
      expect(fileExport.saveAndOpen).toHaveBeenCalledWith(BUILT.bytes, BUILT.fileName),
    );
    await act(async () => {
      release();
      await running;
    });
    expect(result.current.exporting).toBe(false);
    expect(result.current.result).toEqual({
      kind: 'ok',
      fileName: 'KHBD.docx',
      formulaFailures: 2,
    });
    expect(lines).toEqual([
      ['info', 'docx-exported', { fileName: 'KHBD.docx', formulaFailures: 2 }],
    ]);
  });

  test.each([
    ['/home/gv/GiaoAn_Bai5_UngDungDaoHam.docx', 'GiaoAn_Bai5_UngDungDaoHam.docx'],
    ['C:\\Users\\gv\\Documents\\De thi.DOCX', 'De thi.DOCX'],
    ['/home/gv/Tài liệu/KHBD_Toan12_Bai1.docx', 'KHBD_Toan12_Bai1.docx'],
    ['Bai1.docx', 'Bai1.docx'],
  ])('saved as %s: the line names %s, the file that was written', async (path, name) => {
    const { result } = runner(answering(ok({ kind: 'opened', path })));
    await act(() => result.current.run(built()));
    expect(result.current.result).toEqual({ kind: 'ok', fileName: name, formulaFailures: 0 });
    render(<ExportResultBanner result={result.current.result} />);
    expect(screen.getByRole('status').textContent).toBe(`Đã xuất ${name}.`);
    expect(lines).toEqual([['info', 'docx-exported', { fileName: name, formulaFailures: 0 }]]);
  });

  test('a second press while an export runs is ignored, not queued', async () => {
    let finish!: () => void;
    const first: BuildAction = vi.fn(
      () => new Promise<DocxBuildResult>((resolve) => (finish = () => resolve(BUILT))),
    );
    const second = built();
    const fileExport = answering(ok({ kind: 'opened', path: '/p' }));
    const { result } = runner(fileExport);
    let running!: Promise<void>;
    await act(async () => {
      running = result.current.run(first);
      await result.current.run(second);
    });
    expect(second).not.toHaveBeenCalled();
    await act(async () => {
      finish();
      await running;
    });
    expect(fileExport.saveAndOpen).toHaveBeenCalledTimes(1);
    // Free again afterwards.
    await act(() => result.current.run(second));
    expect(second).toHaveBeenCalledTimes(1);
  });

  test('a cancelled dialog clears the previous line and logs nothing', async () => {
    const saveAndOpen = vi
      .fn()
      .mockResolvedValueOnce(ok({ kind: 'opened', path: '/p' }))
      .mockResolvedValueOnce(ok({ kind: 'cancelled' }));
    const { result } = runner({ saveAndOpen });
    await act(() => result.current.run(built()));
    expect(result.current.result?.kind).toBe('ok');
    lines = [];
    await act(() => result.current.run(built()));
    expect(result.current.result).toBeNull();
    expect(lines).toEqual([]);
  });

  test('a build that throws is EXPORT_BUILD_FAILED and never shows a dialog', async () => {
    const fileExport = answering(ok({ kind: 'opened', path: '/p' }));
    const { result } = runner(fileExport);
    const failure = new Error('Giáo án chưa khởi tạo xong');
    await act(() =>
      result.current.run(async () => {
        throw failure;
      }),
    );
    expect(fileExport.saveAndOpen).not.toHaveBeenCalled();
    const r = result.current.result as Extract<ExportResult, { kind: 'error' }>;
    expect([r.error.code, r.error.message, r.error.cause]).toEqual([
      'EXPORT_BUILD_FAILED',
      'dựng file Word thất bại',
      failure,
    ]);
    expect(lines).toEqual([['error', 'docx-build-failed', { code: 'EXPORT_BUILD_FAILED' }]]);
  });

  test.each([
    ['EXPORT_FAILED', new AppError('EXPORT_FAILED', 'ghi file thất bại')],
    [
      'EXPORT_OPEN_FAILED',
      new AppError('EXPORT_OPEN_FAILED', 'không mở được file', [], {
        context: { path: '/p/De.docx' },
      }),
    ],
  ])('a file export that answers %s keeps that error', async (code, error) => {
    const { result } = runner(answering(err(error)));
    await act(() => result.current.run(built()));
    expect(result.current.result).toEqual({ kind: 'error', error });
    expect(lines).toEqual([['error', 'docx-export-failed', { code }]]);
  });

  test('a file export that throws after all is EXPORT_FAILED', async () => {
    const boom = new Error('boom');
    const { result } = runner({ saveAndOpen: () => Promise.reject(boom) });
    await act(() => result.current.run(built()));
    const r = result.current.result as Extract<ExportResult, { kind: 'error' }>;
    expect([r.error.code, r.error.message, r.error.cause]).toEqual([
      'EXPORT_FAILED',
      'lưu file Word thất bại',
      boom,
    ]);
    expect(lines).toEqual([['error', 'docx-export-failed', { code: 'EXPORT_FAILED' }]]);
    expect(result.current.exporting).toBe(false);
  });

  test('nothing is exported while a field editor is open', async () => {
    const build = built();
    const { result } = runner(answering(ok({ kind: 'opened', path: '/p' })));
    useEditingCountStore.getState().add(1);
    await act(() => result.current.run(build));
    expect(build).not.toHaveBeenCalled();
    expect(result.current.exporting).toBe(false);
    useEditingCountStore.getState().add(-1);
    await act(() => result.current.run(build));
    expect(build).toHaveBeenCalledTimes(1);
  });

  test('in a browser every completed export is a success', async () => {
    const url = URL as unknown as Record<string, unknown>;
    url.createObjectURL = () => 'blob:x';
    url.revokeObjectURL = () => {};
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const { result } = runner(createBrowserFileExport());
    await act(() => result.current.run(built()));
    expect(result.current.result).toEqual({
      kind: 'ok',
      fileName: BUILT.fileName,
      formulaFailures: 0,
    });
    vi.restoreAllMocks();
    delete url.createObjectURL;
    delete url.revokeObjectURL;
  });
});

describe('result line', () => {
  test('nothing before the first export', () => {
    const { container } = render(<ExportResultBanner result={null} />);
    expect(container).toBeEmptyDOMElement();
  });

  test.each<[string, ExportResult, string, string, string]>([
    [
      'success',
      { kind: 'ok', fileName: 'KHBD_Toan12_Bai1.docx', formulaFailures: 0 },
      'status',
      'kx-export-result--ok',
      'Đã xuất KHBD_Toan12_Bai1.docx.',
    ],
    [
      'success with red formulas',
      { kind: 'ok', fileName: 'De_GiuaKyI_Toan12.docx', formulaFailures: 2 },
      'status',
      'kx-export-result--warning',
      'Đã xuất De_GiuaKyI_Toan12.docx. Có 2 công thức chưa chuyển được sang công thức Word — đã tô đỏ trong file.',
    ],
    [
      'build failure',
      { kind: 'error', error: new AppError('EXPORT_BUILD_FAILED', 'x') },
      'alert',
      'kx-export-result--error',
      'Không dựng được file Word từ nội dung hiện tại. Thử xuất lại; nếu vẫn lỗi, hãy báo kèm tên bài.',
    ],
    [
      'write failure',
      { kind: 'error', error: new AppError('EXPORT_FAILED', 'x') },
      'alert',
      'kx-export-result--error',
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại.',
    ],
    [
      'a name taken already',
      {
        kind: 'error',
        error: new AppError('EXPORT_FAILED', 'x', [], { cause: 'file .docx cùng tên đã tồn tại' }),
      },
      'alert',
      'kx-export-result--error',
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại. Lý do: file .docx cùng tên đã tồn tại.',
    ],
    [
      'a name that is not a Word name',
      {
        kind: 'error',
        error: new AppError('EXPORT_FAILED', 'x', [], { cause: 'chỉ lưu được file .docx' }),
      },
      'alert',
      'kx-export-result--error',
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại. Lý do: chỉ lưu được file .docx.',
    ],
    [
      'a reason that ends its own sentence',
      { kind: 'error', error: new AppError('EXPORT_FAILED', 'x', [], { cause: '  Hết chỗ.  ' }) },
      'alert',
      'kx-export-result--error',
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại. Lý do: Hết chỗ.',
    ],
    [
      'a failure that is no refusal of the command',
      {
        kind: 'error',
        error: new AppError('EXPORT_FAILED', 'x', [], { cause: new Error('boom') }),
      },
      'alert',
      'kx-export-result--error',
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại.',
    ],
    [
      'open failure',
      {
        kind: 'error',
        error: new AppError('EXPORT_OPEN_FAILED', 'x', [], {
          context: { path: '/home/gv/De.docx' },
        }),
      },
      'alert',
      'kx-export-result--error',
      'Đã lưu file nhưng không mở được bằng Word: /home/gv/De.docx',
    ],
  ])('%s', (_, result, role, look, text) => {
    render(<ExportResultBanner result={result} />);
    const line = screen.getByRole(role);
    expect(line.textContent).toBe(text);
    expect(line).toHaveClass('kx-export-result', look);
  });
});
