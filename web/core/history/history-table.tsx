// The table "Tài liệu đã tạo": one row per shown document, the title a link when it opens.
import type { MouseEvent } from 'react';
import { ClipboardList, FileText } from 'lucide-react';
import { Link } from 'react-router';
import { seriesLabel, subjectLabel } from '../education';
import { formatDate } from '../text';
import { historyTime } from './history-filter';
import { DOCUMENT_TYPE_LABELS, type HistoryItem } from './history-item';

/** Receives a row's link activation before the navigation, and may cancel it. */
export type OpenRowHandler = (row: HistoryItem, event: MouseEvent<HTMLAnchorElement>) => void;

function TypeBadge({ type }: { type: HistoryItem['type'] }) {
  const Icon = type === 'exam' ? ClipboardList : FileText;
  return (
    <span className={`kx-doc-badge kx-doc-badge--${type}`}>
      <Icon aria-hidden="true" />
      {DOCUMENT_TYPE_LABELS[type]}
    </span>
  );
}

function sourceText(row: HistoryItem): string {
  // A part a damaged draft lacks is left out with its space.
  const subjectGrade = [subjectLabel(row.subject), row.grade === null ? '' : String(row.grade)]
    .filter((part) => part !== '')
    .join(' ');
  return `${subjectGrade} – ${seriesLabel(row.bookSeries)}`;
}

/** The day of the row's time in Vietnam; empty when the stored time cannot be read. */
function dateText(row: HistoryItem): string {
  const t = historyTime(row.createdAt);
  return t === null ? '' : formatDate(new Date(t).toISOString());
}

export function HistoryTable({
  rows,
  onOpen,
}: {
  rows: readonly HistoryItem[];
  onOpen: OpenRowHandler;
}) {
  return (
    <table className="kx-history-table" aria-label="Tài liệu đã tạo">
      <thead>
        <tr>
          <th scope="col">Tên tài liệu</th>
          <th scope="col">Loại</th>
          <th scope="col">Môn – Lớp – Bộ sách</th>
          <th scope="col">Ngày tạo</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row, i) => (
          // Stored ids may repeat (a hand-edited file), so the position is part of the key.
          <tr key={`${row.type}:${row.id}:${i}`}>
            <td className="kx-history-table__title">
              {row.href ? (
                <Link to={row.href} onClick={(e) => onOpen(row, e)}>
                  {row.title}
                </Link>
              ) : (
                row.title
              )}
            </td>
            <td>
              <TypeBadge type={row.type} />
            </td>
            <td className="kx-history-table__muted">{sourceText(row)}</td>
            <td className="kx-history-table__muted kx-history-table__date">{dateText(row)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
