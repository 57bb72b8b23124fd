import { afterEach, describe, expect, test, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { HistoryPage, type HistoryLoader } from './history-page';
import { loadSampleHistory, type HistoryItem } from './history-item';
import type { OpenRowHandler } from './history-table';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function show(load: HistoryLoader, onOpen: OpenRowHandler = vi.fn()) {
  const view = render(
    <MemoryRouter initialEntries={['/']}>
      <Routes>
        <Route index element={<HistoryPage load={load} onOpen={onOpen} />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
    </MemoryRouter>,
  );
  return { ...view, onOpen };
}

const table = () => screen.getByRole('table', { name: 'Tài liệu đã tạo' });
const bodyRows = () => within(table()).getAllByRole('row').slice(1);
const cells = (r: HTMLElement) =>
  within(r)
    .getAllByRole('cell')
    .map((c) => c.textContent);
const search = () => screen.getByRole('searchbox', { name: 'Tìm theo tên' });
const filterButton = (name: string) =>
  within(screen.getByRole('group', { name: 'Lọc theo loại' })).getByRole('button', { name });

const draft = (over: Partial<HistoryItem>): HistoryItem => ({
  id: 'd-1',
  title: 'Giáo án Hàm số mũ',
  type: 'lesson-plan',
  subject: 'Toan',
  grade: 11,
  bookSeries: 'CTST',
  createdAt: '2026-11-04T00:00:00.000Z',
  href: '/giao-an/d-1',
  ...over,
});

describe('states', () => {
  test('loading, then the rows; a result after the page went away is dropped', async () => {
    const first = deferred<HistoryItem[]>();
    const load = vi.fn(() => first.promise);
    const { unmount } = show(load);
    const bars = screen.getByRole('status', { name: 'Đang tải lịch sử' });
    expect(bars).toHaveAttribute('aria-busy', 'true');
    expect(bars.children).toHaveLength(4);
    // Unseen for its first moment, so a list that comes at once is painted without them.
    expect(bars).toHaveClass('kx-reveal-late');
    unmount();
    first.resolve(await loadSampleHistory());
    await first.promise;

    const second = deferred<HistoryItem[]>();
    show(() => second.promise);
    second.resolve(await loadSampleHistory());
    expect(await screen.findByRole('table', { name: 'Tài liệu đã tạo' })).toBeInTheDocument();
    expect(screen.queryByRole('status', { name: 'Đang tải lịch sử' })).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });

  test('a failing loader shows the failure; "Tải lại" loads again', async () => {
    let attempt = 0;
    const again = deferred<HistoryItem[]>();
    const load = vi.fn(() => (++attempt === 1 ? Promise.reject(new Error('hỏng')) : again.promise));
    show(load);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Không tải được lịch sử tài liệu.');
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.queryByRole('group', { name: 'Lọc theo loại' })).toBeNull();

    await userEvent.click(within(alert).getByRole('button', { name: 'Tải lại' }));
    expect(screen.getByRole('status', { name: 'Đang tải lịch sử' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    again.resolve([draft({})]);
    expect(await screen.findByRole('link', { name: 'Giáo án Hàm số mũ' })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  test('no row at all: the two ways to start', async () => {
    show(async () => []);
    expect(
      await screen.findByText(
        'Chưa có tài liệu nào. Bắt đầu với một trong hai chức năng dưới đây.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Soạn kế hoạch bài dạy' })).toHaveAttribute(
      'href',
      '/giao-an',
    );
    expect(screen.getByRole('link', { name: 'Tạo ma trận & đề kiểm tra' })).toHaveAttribute(
      'href',
      '/de-kiem-tra',
    );
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.queryByRole('searchbox')).toBeNull();
  });
});

describe('the table', () => {
  test('the sample rows: m6 to m1 with their days, none a link', async () => {
    show(loadSampleHistory);
    await screen.findByRole('table', { name: 'Tài liệu đã tạo' });
    expect(
      within(table())
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['Tên tài liệu', 'Loại', 'Môn – Lớp – Bộ sách', 'Ngày tạo']);
    expect(bodyRows().map(cells)).toEqual([
      [
        'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị',
        'Giáo án',
        'Toán 12 – Kết nối tri thức',
        '14/11/2026',
      ],
      [
        'Đề kiểm tra 15 phút – Vectơ trong không gian',
        'Đề kiểm tra',
        'Toán 12 – Cánh Diều',
        '12/11/2026',
      ],
      [
        'Giáo án Bài 3 – Đường tiệm cận của đồ thị hàm số',
        'Giáo án',
        'Toán 12 – Chân trời sáng tạo',
        '10/11/2026',
      ],
      [
        'Đề kiểm tra giữa kỳ I – Toán 12',
        'Đề kiểm tra',
        'Toán 12 – Kết nối tri thức',
        '08/11/2026',
      ],
      [
        'Giáo án Bài 2 – Giá trị lớn nhất và giá trị nhỏ nhất',
        'Giáo án',
        'Toán 12 – Kết nối tri thức',
        '05/11/2026',
      ],
      [
        'Giáo án Bài 1 – Tính đơn điệu và cực trị của hàm số',
        'Giáo án',
        'Toán 12 – Kết nối tri thức',
        '03/11/2026',
      ],
    ]);
    expect(within(table()).queryAllByRole('link')).toEqual([]);
    expect(table().querySelector('.kx-doc-badge--exam')).toHaveTextContent('Đề kiểm tra');
  });

  test('a draft row is a link handed to the open handler first; unknown codes show as they are', async () => {
    const onOpen = vi.fn();
    show(
      async () => [
        draft({ subject: 'Triet', bookSeries: 'cd', createdAt: '2026-11-30T17:30:00.000Z' }),
      ],
      onOpen,
    );
    const link = await screen.findByRole('link', { name: 'Giáo án Hàm số mũ' });
    expect(link).toHaveAttribute('href', '/giao-an/d-1');
    expect(cells(bodyRows()[0]).slice(2)).toEqual(['Triet 11 – cd', '01/12/2026']);
    await userEvent.click(link);
    expect(onOpen).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'd-1' }),
      expect.objectContaining({ type: 'click' }),
    );
    expect(await screen.findByText('elsewhere')).toBeInTheDocument();
  });

  test('the open handler can keep the teacher on the page', async () => {
    show(
      async () => [draft({})],
      (_row: HistoryItem, e: { preventDefault(): void }) => e.preventDefault(),
    );
    await userEvent.click(await screen.findByRole('link', { name: 'Giáo án Hàm số mũ' }));
    expect(screen.queryByText('elsewhere')).toBeNull();
    expect(table()).toBeInTheDocument();
  });

  test('a row whose time cannot be read is listed last with an empty day; a missing grade is left out', async () => {
    show(async () => [
      draft({ id: 'x', title: 'Giáo án hỏng', createdAt: 'không rõ', grade: null }),
      ...(await loadSampleHistory()),
    ]);
    await screen.findByRole('table', { name: 'Tài liệu đã tạo' });
    const rows = bodyRows();
    expect(rows).toHaveLength(7);
    expect(cells(rows[6])).toEqual(['Giáo án hỏng', 'Giáo án', 'Toán – Chân trời sáng tạo', '']);
  });
});

describe('filter and search', () => {
  test('the kind filter, the search, no match and "Xóa bộ lọc"', async () => {
    show(loadSampleHistory);
    await screen.findByRole('table', { name: 'Tài liệu đã tạo' });
    expect(filterButton('Tất cả')).toHaveAttribute('aria-pressed', 'true');
    expect(search()).toHaveValue('');
    expect(search()).toHaveAttribute('id', 'history-search');
    expect(search()).toHaveAttribute('placeholder', 'Tìm theo tên tài liệu…');

    await userEvent.click(filterButton('Đề kiểm tra'));
    expect(filterButton('Đề kiểm tra')).toHaveAttribute('aria-pressed', 'true');
    expect(filterButton('Tất cả')).toHaveAttribute('aria-pressed', 'false');
    expect(bodyRows().map((r) => cells(r)[0])).toEqual([
      'Đề kiểm tra 15 phút – Vectơ trong không gian',
      'Đề kiểm tra giữa kỳ I – Toán 12',
    ]);

    await userEvent.type(search(), 'TOAN');
    expect(bodyRows().map((r) => cells(r)[0])).toEqual(['Đề kiểm tra giữa kỳ I – Toán 12']);

    await userEvent.clear(search());
    await userEvent.type(search(), 'tiem can');
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.getByText('Không có tài liệu nào khớp.')).toBeInTheDocument();
    expect(screen.getByText('Thử từ khóa khác hoặc bỏ bộ lọc để xem tất cả.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Xóa bộ lọc' }));
    expect(filterButton('Tất cả')).toHaveAttribute('aria-pressed', 'true');
    expect(search()).toHaveValue('');
    expect(bodyRows()).toHaveLength(6);

    await userEvent.click(filterButton('Giáo án'));
    expect(bodyRows().map((r) => cells(r)[1])).toEqual([
      'Giáo án',
      'Giáo án',
      'Giáo án',
      'Giáo án',
    ]);
  });
});
