// Book series, subjects and grades: stored as codes, shown by their labels.

export type BookSeriesCode = 'KNTT' | 'CTST' | 'CD';

export interface BookSeries {
  code: BookSeriesCode;
  label: string;
}

export const BOOK_SERIES: readonly BookSeries[] = Object.freeze([
  { code: 'KNTT', label: 'Kết nối tri thức' },
  { code: 'CTST', label: 'Chân trời sáng tạo' },
  { code: 'CD', label: 'Cánh Diều' },
] as const);

export type SubjectCode =
  | 'Toan'
  | 'NguVan'
  | 'TiengAnh'
  | 'VatLi'
  | 'HoaHoc'
  | 'SinhHoc'
  | 'LichSu'
  | 'DiaLi'
  | 'GDKTPL'
  | 'TinHoc'
  | 'CongNghe'
  | 'GDTC'
  | 'GDQPAN'
  | 'HDTN';

export interface Subject {
  code: SubjectCode;
  label: string;
}

export const SUBJECTS: readonly Subject[] = Object.freeze([
  { code: 'Toan', label: 'Toán' },
  { code: 'NguVan', label: 'Ngữ văn' },
  { code: 'TiengAnh', label: 'Tiếng Anh' },
  { code: 'VatLi', label: 'Vật lí' },
  { code: 'HoaHoc', label: 'Hóa học' },
  { code: 'SinhHoc', label: 'Sinh học' },
  { code: 'LichSu', label: 'Lịch sử' },
  { code: 'DiaLi', label: 'Địa lí' },
  { code: 'GDKTPL', label: 'Giáo dục kinh tế và pháp luật' },
  { code: 'TinHoc', label: 'Tin học' },
  { code: 'CongNghe', label: 'Công nghệ' },
  { code: 'GDTC', label: 'Giáo dục thể chất' },
  { code: 'GDQPAN', label: 'Giáo dục quốc phòng và an ninh' },
  { code: 'HDTN', label: 'Hoạt động trải nghiệm, hướng nghiệp' },
] as const);

export type Grade = 10 | 11 | 12;

export const GRADES: readonly Grade[] = Object.freeze([10, 11, 12] as const);

/** The series label, or the code itself when no series has it. */
export function seriesLabel(code: string): string {
  return BOOK_SERIES.find((s) => s.code === code)?.label ?? code;
}

/** The subject label, or the code itself when no subject has it. */
export function subjectLabel(code: string): string {
  return SUBJECTS.find((s) => s.code === code)?.label ?? code;
}

export function isBookSeries(value: unknown): value is BookSeriesCode {
  return typeof value === 'string' && BOOK_SERIES.some((s) => s.code === value);
}

export function isSubject(value: unknown): value is SubjectCode {
  return typeof value === 'string' && SUBJECTS.some((s) => s.code === value);
}

/** Grades are numbers: the text "10" is not a grade. */
export function isGrade(value: unknown): value is Grade {
  return typeof value === 'number' && (GRADES as readonly number[]).includes(value);
}
