// The page as the teacher uses it, on the demo generator, in a memory router.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { createDemoLessonPlanGenerator } from '../api/demo-lesson-plan-generator';
import { createBrowserFileExport } from '../export/browser-file-export';
import type { FileExport } from '../export/file-export';
import { AppError } from '../core/errors';
import { err, ok } from '../core/result';
import { sleep } from '../core/abort';
import type { LessonPlanPageDeps } from '../core/app/page-deps';
import { useFocusStore } from '../core/shell/focus-store';
import { resetEditingCount } from '../richdoc/editing-count-store';
import { createLessonPlanDraftRepository } from './drafts';
import LessonPlanPage from './lesson-plan-page';
import { resetLessonPlanStore, useLessonPlanStore } from './lesson-plan-store';
import {
  PROFILE,
  countingIds,
  deferred,
  logLines,
  memoryStorage,
  readyConfig,
  tickingClock,
  type LogLines,
  type MemoryStorage,
} from './testing/fixtures';

let storage: MemoryStorage;
let log: LogLines;
let deps: LessonPlanPageDeps;
let go: (to: string) => void;
/** Generated parts from this call on (0 is the overview) wait for `gate`. */
let holdFrom: number;
let gate: Promise<void>;
let calls: number;

function Nav() {
  const navigate = useNavigate();
  go = (to) => navigate(to);
  return null;
}

function show(path = '/giao-an') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Nav />
      <Routes>
        <Route path="/" element={<p>trang đầu</p>} />
        <Route path="giao-an/:draftId?" element={<Routed />} />
      </Routes>
    </MemoryRouter>,
  );
}

function Routed() {
  return <LessonPlanPage deps={deps} profile={PROFILE} />;
}

beforeEach(() => {
  resetLessonPlanStore();
  resetEditingCount();
  useFocusStore.getState().setFocused(false);
  storage = memoryStorage();
  log = logLines();
  holdFrom = Infinity;
  gate = Promise.resolve();
  calls = 0;
  deps = {
    generator: createDemoLessonPlanGenerator({
      sleep: async (_ms, signal) => {
        if (calls++ >= holdFrom) await gate;
        await sleep(1, signal);
      },
    }),
    drafts: createLessonPlanDraftRepository(storage, log.logger),
    clock: tickingClock('2026-11-03T01:00:00.000Z'),
    ids: countingIds(),
    logger: log.logger,
    fileExport: createBrowserFileExport(),
  };
});
afterEach(cleanup);

const toolbar = () => within(screen.getByRole('toolbar', { name: 'Thao tác tài liệu' }));
const saveButton = () => toolbar().getByRole('button', { name: 'Lưu nháp' });
const exportButton = () => toolbar().getByRole('button', { name: 'Xuất & Mở trong Word (.docx)' });

async function generated() {
  const user = userEvent.setup();
  show();
  act(() => useLessonPlanStore.getState().patchConfig(readyConfig()));
  await user.click(screen.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }));
  await waitFor(() =>
    expect(useLessonPlanStore.getState().activities.van_dung.status).toBe('done'),
  );
  return user;
}

describe('toolbar', () => {
  it('before a plan: no content, nothing to save or export, with the reasons', () => {
    show();
    expect(toolbar().getByText('Chưa có nội dung')).toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
    expect(saveButton()).toHaveAttribute('title', 'Khởi tạo giáo án để lưu');
    expect(exportButton()).toBeDisabled();
    expect(exportButton()).toHaveAccessibleDescription('Khởi tạo giáo án để xuất Word.');
    expect(screen.getByRole('list', { name: 'Chuẩn áp dụng' })).toHaveTextContent(
      'Khung kế hoạch bài dạy CV 5512/BGDĐTNăng lực số CV 5588/BGDĐTThể thức văn bản NĐ 30/2020/NĐ-CP',
    );
    expect(
      screen.getByRole('heading', { level: 1, name: 'Soạn kế hoạch bài dạy' }),
    ).toBeInTheDocument();
  });

  it('after generating: the word count, unsaved, then saved; export waits for open editors', async () => {
    const user = await generated();
    expect(toolbar().getByText(/^Định dạng A4 · \d{1,3}(\.\d{3})* từ$/)).toBeInTheDocument();
    expect(toolbar().getByText('Có thay đổi chưa lưu')).toBeInTheDocument();
    expect(saveButton()).toHaveAttribute('title', 'Lưu nháp (Ctrl+S)');
    expect(exportButton()).toBeEnabled();
    expect(exportButton()).toHaveAttribute(
      'title',
      'Xuất file Word đúng thể thức rồi mở bằng Word',
    );
    await user.click(saveButton());
    await toolbar().findByText('Đã lưu nháp.');
    expect(toolbar().queryByText('Có thay đổi chưa lưu')).toBeNull();
    expect(JSON.parse(storage.texts.get('lessonPlanDrafts')!)).toHaveLength(1);

    await user.click(
      within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' })).getByRole('button', {
        name: 'Sửa trực tiếp',
      }),
    );
    expect(exportButton()).toBeDisabled();
    expect(exportButton()).toHaveAccessibleDescription(
      'Bấm Xong để lưu phần đang sửa trước khi xuất.',
    );
    // Saving stays possible while editing.
    expect(saveButton()).toBeEnabled();
  });

  it('a failed save shows its message until the next save starts', async () => {
    const user = await generated();
    const write = storage.set;
    storage.set = async () => {
      throw new Error('đầy đĩa');
    };
    await user.click(saveButton());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Không lưu được giáo án. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    );
    storage.set = write;
    await user.click(saveButton());
    await toolbar().findByText('Đã lưu nháp.');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('export', () => {
  it(
    'builds the plan as it stands and hands it to the file export; the result line tells how it went',
    { timeout: 30_000 },
    async () => {
      const saved: Array<{ name: string; size: number }> = [];
      let answer: Awaited<ReturnType<FileExport['saveAndOpen']>> = ok({ kind: 'opened', path: '' });
      deps.fileExport = {
        async saveAndOpen(bytes, name) {
          saved.push({ name, size: bytes.length });
          return answer;
        },
      };
      const user = await generated();
      await user.click(exportButton());
      expect(await screen.findByRole('status', { name: '' })).toHaveTextContent(
        'Đã xuất KHBD_Toan12_Bai1.docx.',
      );
      expect(saved).toEqual([{ name: 'KHBD_Toan12_Bai1.docx', size: expect.any(Number) }]);
      expect(saved[0].size).toBeGreaterThan(10_000);
      expect(log.named('docx-exported')).toEqual([
        expect.objectContaining({ fileName: 'KHBD_Toan12_Bai1.docx', formulaFailures: 0 }),
      ]);

      answer = ok({ kind: 'cancelled' });
      await user.click(exportButton());
      await waitFor(() => expect(screen.queryByText(/^Đã xuất/)).toBeNull());
      // The build converts the plan's formulas with the page free in between.
      await waitFor(() => expect(saved).toHaveLength(2));

      answer = err(
        new AppError('EXPORT_OPEN_FAILED', 'mở thất bại', [], { context: { path: '/tmp/a.docx' } }),
      );
      await user.click(exportButton());
      expect(await screen.findByRole('alert')).toHaveTextContent(
        'Đã lưu file nhưng không mở được bằng Word: /tmp/a.docx',
      );
    },
  );
});

describe('zoom', () => {
  it('steps by 10 from fit, shows the percentage, and the label goes back to fit', async () => {
    const user = userEvent.setup();
    show();
    const zoomIn = toolbar().getByRole('button', { name: 'Phóng to' });
    const zoomOut = toolbar().getByRole('button', { name: 'Thu nhỏ' });
    const label = toolbar().getByRole('button', { name: 'Vừa cột' });
    expect(label).toHaveAttribute('title', 'Bấm để về vừa cột');
    const frame = () => document.querySelector('.kx-zoom__frame')!;
    expect(frame()).toHaveAttribute('data-scale', '1');
    await user.click(zoomIn);
    expect(label).toHaveTextContent('110%');
    await user.click(zoomIn);
    expect(label).toHaveTextContent('120%');
    expect(frame()).toHaveAttribute('data-scale', '1.2');
    await user.click(label);
    expect(label).toHaveTextContent('Vừa cột');
    for (let i = 0; i < 5; i++) await user.click(zoomOut);
    expect(label).toHaveTextContent('50%');
    expect(zoomOut).toBeDisabled();
    for (let i = 0; i < 10; i++) await user.click(zoomIn);
    expect(label).toHaveTextContent('150%');
    expect(zoomIn).toBeDisabled();
  });
});

describe('focus mode', () => {
  const toggle = () => toolbar().getByRole('button', { name: 'Phóng to vùng xem' });

  it('hides the strip and the panel, Escape brings them back, and closing the page ends it', async () => {
    const user = userEvent.setup();
    const view = show();
    expect(toggle()).toHaveAttribute('aria-pressed', 'false');
    expect(toggle()).toHaveAttribute('title', 'Phóng to vùng xem');
    await user.click(toggle());
    expect(useFocusStore.getState().focused).toBe(true);
    expect(toggle()).toHaveAttribute('aria-pressed', 'true');
    expect(toggle()).toHaveAttribute('title', 'Thu về (Esc)');
    expect(screen.queryByRole('list', { name: 'Chuẩn áp dụng' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Cấu hình giáo án' })).toBeNull();
    await user.keyboard('{Escape}');
    expect(useFocusStore.getState().focused).toBe(false);
    expect(screen.getByRole('region', { name: 'Cấu hình giáo án' })).toBeInTheDocument();

    await user.click(toggle());
    view.unmount();
    expect(useFocusStore.getState().focused).toBe(false);
  });

  it('Escape that closes a confirmation leaves focus mode on', async () => {
    const user = await generated();
    const edited = useLessonPlanStore.getState().activities.mo_dau.content!;
    act(() => useLessonPlanStore.getState().editActivity('mo_dau', edited));
    await user.click(toggle());
    // Regenerating an activity edited by hand asks first.
    await user.click(
      within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' })).getByRole('button', {
        name: 'Tạo lại riêng hoạt động này',
      }),
    );
    expect(
      screen.getByRole('alertdialog', { name: 'Tạo lại hoạt động đã sửa?' }),
    ).toBeInTheDocument();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(useFocusStore.getState().focused).toBe(true);
    await user.keyboard('{Escape}');
    expect(useFocusStore.getState().focused).toBe(false);
  });
});

describe('leaving while a part is written', () => {
  it('the interrupted parts come back failed with "Thử lại", and retrying writes them', async () => {
    const user = userEvent.setup();
    const held = deferred();
    gate = held.promise;
    holdFrom = 2;
    show();
    act(() => useLessonPlanStore.getState().patchConfig(readyConfig()));
    await user.click(screen.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }));
    await waitFor(() =>
      expect(
        screen.getByRole('region', { name: 'Hoạt động 2: Hình thành kiến thức mới' }),
      ).toHaveAttribute('aria-busy', 'true'),
    );
    expect(exportButton()).toHaveAccessibleDescription('Chờ soạn xong các phần.');
    expect(useLessonPlanStore.getState().activities.mo_dau.status).toBe('done');
    act(() => go('/'));
    held.resolve();
    await screen.findByText('trang đầu');
    expect(log.named('lesson-plan-generate-aborted')).toEqual([
      expect.objectContaining({ reason: 'leave-screen' }),
    ]);

    act(() => go('/giao-an'));
    const second = await screen.findByRole('region', {
      name: 'Hoạt động 2: Hình thành kiến thức mới',
    });
    for (const name of [
      'Hoạt động 2: Hình thành kiến thức mới',
      'Hoạt động 3: Luyện tập',
      'Hoạt động 4: Vận dụng',
    ]) {
      const part = screen.getByRole('region', { name });
      expect(within(part).getByRole('alert')).toHaveTextContent('Không soạn được hoạt động này.');
    }
    expect(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' })).not.toHaveTextContent(
      'Không soạn được',
    );
    expect(exportButton()).toHaveAccessibleDescription('Còn phần chưa soạn được — bấm Thử lại.');
    await user.click(within(second).getByRole('button', { name: 'Thử lại' }));
    await waitFor(() => expect(within(second).queryByRole('alert')).toBeNull());
    expect(within(second).getByRole('table')).toBeInTheDocument();
  });

  it('Ctrl+S saves from anywhere on the page', async () => {
    await generated();
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await toolbar().findByText('Đã lưu nháp.');
  });
});
