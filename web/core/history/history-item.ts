// One row of the start page's list, and the fixed sample rows every account shows.

export type DocumentType = 'lesson-plan' | 'exam';

export const DOCUMENT_TYPE_LABELS: Readonly<Record<DocumentType, string>> = Object.freeze({
  'lesson-plan': 'Giáo án',
  exam: 'Đề kiểm tra',
});

export interface HistoryItem {
  id: string;
  title: string;
  type: DocumentType;
  /** Subject code; shown through its label. */
  subject: string;
  /** Null when a stored draft's grade cannot be read; the row is still listed. */
  grade: number | null;
  bookSeries: string;
  /** When the row is dated and sorted: a draft's last save, not its first. */
  createdAt: string;
  /** Absent for rows that cannot be opened. */
  href?: string;
}

const SAMPLE_ROWS: readonly Readonly<HistoryItem>[] = Object.freeze(
  (
    [
      [
        'm1',
        'Giáo án Bài 1 – Tính đơn điệu và cực trị của hàm số',
        'lesson-plan',
        'KNTT',
        '2026-11-03T01:30:00.000Z',
      ],
      [
        'm2',
        'Giáo án Bài 2 – Giá trị lớn nhất và giá trị nhỏ nhất',
        'lesson-plan',
        'KNTT',
        '2026-11-05T02:10:00.000Z',
      ],
      ['m3', 'Đề kiểm tra giữa kỳ I – Toán 12', 'exam', 'KNTT', '2026-11-08T07:45:00.000Z'],
      [
        'm4',
        'Giáo án Bài 3 – Đường tiệm cận của đồ thị hàm số',
        'lesson-plan',
        'CTST',
        '2026-11-10T03:00:00.000Z',
      ],
      [
        'm5',
        'Đề kiểm tra 15 phút – Vectơ trong không gian',
        'exam',
        'CD',
        '2026-11-12T08:20:00.000Z',
      ],
      [
        'm6',
        'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị',
        'lesson-plan',
        'KNTT',
        '2026-11-14T02:40:00.000Z',
      ],
    ] as const
  ).map(([id, title, type, bookSeries, createdAt]) =>
    Object.freeze({ id, title, type, subject: 'Toan', grade: 12, bookSeries, createdAt }),
  ),
);

/** The six sample rows (fresh copies), none with a link. */
export async function loadSampleHistory(): Promise<HistoryItem[]> {
  return SAMPLE_ROWS.map((row) => ({ ...row }));
}
