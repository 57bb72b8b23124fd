// The start page: the account's lesson plans and exams with the sample rows, newest first,
// with a filter by kind and a search by title.
import { useEffect, useRef, useState } from 'react';
import { ClipboardList, FileText, Search, X } from 'lucide-react';
import { Link } from 'react-router';
import { Button, buttonClass, Input } from '../ui';
import { filterHistory, type HistoryTypeFilter } from './history-filter';
import type { HistoryItem } from './history-item';
import { HistoryTable, type OpenRowHandler } from './history-table';
import './history.css';

export type HistoryLoader = () => Promise<HistoryItem[]>;

type PageState =
  { status: 'loading' } | { status: 'failed' } | { status: 'ready'; rows: HistoryItem[] };

const TYPE_FILTERS: readonly { value: HistoryTypeFilter; label: string }[] = [
  { value: 'all', label: 'Tất cả' },
  { value: 'lesson-plan', label: 'Giáo án' },
  { value: 'exam', label: 'Đề kiểm tra' },
];

export function HistoryPage({ load, onOpen }: { load: HistoryLoader; onOpen: OpenRowHandler }) {
  const [state, setState] = useState<PageState>({ status: 'loading' });
  const [attempt, setAttempt] = useState(0);
  // Only a new display or "Tải lại" loads again, never a new loader by itself.
  const loader = useRef(load);
  useEffect(() => {
    loader.current = load;
  }, [load]);

  useEffect(() => {
    let live = true;
    loader.current().then(
      (rows) => live && setState({ status: 'ready', rows }),
      () => live && setState({ status: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, [attempt]);

  const retry = () => {
    setState({ status: 'loading' });
    setAttempt((n) => n + 1);
  };

  return (
    <div className="kx-history">
      <div>
        <h1 className="kx-page-title">Lịch sử tài liệu</h1>
        <p className="kx-page-lead">Giáo án và đề kiểm tra thầy cô đã tạo, lưu trên máy này.</p>
      </div>
      {state.status === 'loading' && <HistorySkeleton />}
      {state.status === 'failed' && (
        <div className="kx-history-failure" role="alert">
          <p>Không tải được lịch sử tài liệu.</p>
          <Button variant="secondary" size="sm" onClick={retry}>
            Tải lại
          </Button>
        </div>
      )}
      {state.status === 'ready' &&
        (state.rows.length === 0 ? (
          <NoDocuments />
        ) : (
          <HistoryList rows={state.rows} onOpen={onOpen} />
        ))}
    </div>
  );
}

// Unseen for a moment: the list that comes at once is the first frame, not these bars.
function HistorySkeleton() {
  return (
    <div
      className="kx-history-skeleton kx-reveal-late"
      role="status"
      aria-busy="true"
      aria-label="Đang tải lịch sử"
    >
      {[0, 1, 2, 3].map((i) => (
        <div key={i} className="kx-history-skeleton__bar kx-pulse" />
      ))}
    </div>
  );
}

function NoDocuments() {
  return (
    <div className="kx-empty">
      <p className="kx-empty__title">
        Chưa có tài liệu nào. Bắt đầu với một trong hai chức năng dưới đây.
      </p>
      <div className="kx-empty__actions">
        <Link to="/giao-an" className={buttonClass('primary', 'lg')}>
          <FileText aria-hidden="true" />
          Soạn kế hoạch bài dạy
        </Link>
        <Link to="/de-kiem-tra" className={buttonClass('secondary', 'lg')}>
          <ClipboardList aria-hidden="true" />
          Tạo ma trận & đề kiểm tra
        </Link>
      </div>
    </div>
  );
}

function HistoryList({ rows, onOpen }: { rows: HistoryItem[]; onOpen: OpenRowHandler }) {
  const [type, setType] = useState<HistoryTypeFilter>('all');
  const [query, setQuery] = useState('');
  const shown = filterHistory(rows, type, query);
  const clear = () => {
    setType('all');
    setQuery('');
  };

  return (
    <>
      <div className="kx-history-bar">
        <div className="kx-history-filter" role="group" aria-label="Lọc theo loại">
          {TYPE_FILTERS.map((f) => (
            <button
              key={f.value}
              type="button"
              className="kx-history-filter__option"
              aria-pressed={type === f.value}
              onClick={() => setType(f.value)}
            >
              {f.label}
            </button>
          ))}
        </div>
        <div className="kx-history-search">
          <label htmlFor="history-search" className="sr-only">
            Tìm theo tên
          </label>
          <Search aria-hidden="true" className="kx-history-search__icon" />
          <Input
            id="history-search"
            type="search"
            placeholder="Tìm theo tên tài liệu…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
        </div>
      </div>
      {shown.length === 0 ? (
        <div className="kx-history-nomatch">
          <p className="kx-history-nomatch__title">Không có tài liệu nào khớp.</p>
          <p className="kx-history-nomatch__hint">Thử từ khóa khác hoặc bỏ bộ lọc để xem tất cả.</p>
          <Button variant="secondary" size="sm" onClick={clear}>
            <X aria-hidden="true" />
            Xóa bộ lọc
          </Button>
        </div>
      ) : (
        <HistoryTable rows={shown} onOpen={onOpen} />
      )}
    </>
  );
}
