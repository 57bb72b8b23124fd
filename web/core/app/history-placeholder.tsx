// The start page until the history list exists: its heading and the empty state.
import { ClipboardList, FileText } from 'lucide-react';
import { Link } from 'react-router';
import { buttonClass } from '../ui';

export function HistoryPlaceholder() {
  return (
    <div className="kx-history">
      <div>
        <h1 className="kx-page-title">Lịch sử tài liệu</h1>
        <p className="kx-page-lead">Giáo án và đề kiểm tra thầy cô đã tạo, lưu trên máy này.</p>
      </div>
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
    </div>
  );
}
