// The built-in curriculum: chapters, lessons and required learning outcomes (YCCĐ).
// Only Toán, grade 12, has data, in all three book series.
import type { CognitiveLevel } from '../../exam/levels';
import type { BookSeriesCode } from './vocabularies';

export interface LearningOutcome {
  readonly code: string;
  readonly text: string;
  readonly cognitiveLevel: CognitiveLevel;
}

export interface CatalogueLesson {
  id: string;
  title: string;
  periods: number;
  yccdCodes: string[];
  bookSeries: string;
}

export interface CatalogueChapter {
  id: string;
  title: string;
  bookSeries: string;
  lessons: CatalogueLesson[];
}

const outcome = (code: string, cognitiveLevel: CognitiveLevel, text: string): LearningOutcome =>
  Object.freeze({ code, text, cognitiveLevel });

const TOAN_12_OUTCOMES: readonly LearningOutcome[] = Object.freeze([
  outcome(
    'TOAN12_GT_C1_01',
    'biet',
    'Nhận biết được tính đồng biến, nghịch biến của hàm số thông qua bảng biến thiên hoặc đồ thị.',
  ),
  outcome(
    'TOAN12_GT_C1_02',
    'hieu',
    'Xác định được điểm cực trị và giá trị cực trị của hàm số dựa vào dấu của đạo hàm.',
  ),
  outcome(
    'TOAN12_GT_C1_03',
    'hieu',
    'Xác định được giá trị lớn nhất, giá trị nhỏ nhất của hàm số trên một đoạn.',
  ),
  outcome(
    'TOAN12_GT_C1_04',
    'biet',
    'Nhận biết được đường tiệm cận ngang, tiệm cận đứng, tiệm cận xiên của đồ thị hàm số.',
  ),
  outcome(
    'TOAN12_GT_C1_05',
    'van_dung',
    'Khảo sát được sự biến thiên và vẽ được đồ thị của các hàm số bậc ba, phân thức hữu tỉ đơn giản.',
  ),
  outcome(
    'TOAN12_GT_C1_06',
    'van_dung',
    'Vận dụng được đạo hàm để giải quyết một số bài toán tối ưu trong thực tiễn.',
  ),
  outcome(
    'TOAN12_HH_C2_01',
    'biet',
    'Nhận biết được vectơ và các phép toán vectơ trong không gian.',
  ),
  outcome(
    'TOAN12_HH_C2_02',
    'hieu',
    'Xác định được tọa độ của điểm, của vectơ trong hệ trục tọa độ Oxyz.',
  ),
  outcome(
    'TOAN12_HH_C2_03',
    'van_dung',
    'Vận dụng được tọa độ của vectơ để giải một số bài toán có liên quan đến thực tiễn.',
  ),
  outcome(
    'TOAN12_TK_C3_01',
    'hieu',
    'Tính được khoảng biến thiên, khoảng tứ phân vị của mẫu số liệu ghép nhóm.',
  ),
  outcome(
    'TOAN12_TK_C3_02',
    'van_dung',
    'Tính được phương sai, độ lệch chuẩn của mẫu số liệu ghép nhóm và giải thích ý nghĩa.',
  ),
]);

// [title, periods, outcome codes]
type LessonRow = readonly [string, number, readonly string[]];
type ChapterRow = readonly [string, readonly LessonRow[]];

const TOAN_12_CHAPTERS: Readonly<Record<BookSeriesCode, readonly ChapterRow[]>> = {
  KNTT: [
    [
      'Chương I. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị của hàm số',
      [
        ['Bài 1. Tính đơn điệu và cực trị của hàm số', 3, ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02']],
        ['Bài 2. Giá trị lớn nhất và giá trị nhỏ nhất của hàm số', 2, ['TOAN12_GT_C1_03']],
        ['Bài 3. Đường tiệm cận của đồ thị hàm số', 2, ['TOAN12_GT_C1_04']],
        ['Bài 4. Khảo sát sự biến thiên và vẽ đồ thị của hàm số', 3, ['TOAN12_GT_C1_05']],
        [
          'Bài 5. Ứng dụng đạo hàm để giải quyết một số vấn đề liên quan đến thực tiễn',
          2,
          ['TOAN12_GT_C1_06'],
        ],
      ],
    ],
    [
      'Chương II. Vectơ và hệ trục tọa độ trong không gian',
      [
        ['Bài 6. Vectơ trong không gian', 3, ['TOAN12_HH_C2_01']],
        ['Bài 7. Hệ trục tọa độ trong không gian', 2, ['TOAN12_HH_C2_02']],
        [
          'Bài 8. Biểu thức tọa độ của các phép toán vectơ',
          3,
          ['TOAN12_HH_C2_02', 'TOAN12_HH_C2_03'],
        ],
      ],
    ],
    [
      'Chương III. Các số đặc trưng đo mức độ phân tán cho mẫu số liệu ghép nhóm',
      [
        ['Bài 9. Khoảng biến thiên và khoảng tứ phân vị', 2, ['TOAN12_TK_C3_01']],
        ['Bài 10. Phương sai và độ lệch chuẩn', 2, ['TOAN12_TK_C3_02']],
      ],
    ],
  ],
  CTST: [
    [
      'Chương 1. Ứng dụng đạo hàm để khảo sát và vẽ đồ thị hàm số',
      [
        ['Bài 1. Tính đơn điệu và cực trị của hàm số', 4, ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02']],
        [
          'Bài 2. Giá trị lớn nhất, giá trị nhỏ nhất của hàm số',
          2,
          ['TOAN12_GT_C1_03', 'TOAN12_GT_C1_06'],
        ],
        ['Bài 3. Đường tiệm cận của đồ thị hàm số', 2, ['TOAN12_GT_C1_04']],
        ['Bài 4. Khảo sát và vẽ đồ thị một số hàm số cơ bản', 4, ['TOAN12_GT_C1_05']],
      ],
    ],
    [
      'Chương 2. Vectơ và hệ trục tọa độ trong không gian',
      [
        ['Bài 1. Vectơ và các phép toán trong không gian', 3, ['TOAN12_HH_C2_01']],
        ['Bài 2. Toạ độ của vectơ trong không gian', 3, ['TOAN12_HH_C2_02', 'TOAN12_HH_C2_03']],
      ],
    ],
    [
      'Chương 3. Các số đặc trưng đo mức độ phân tán cho mẫu số liệu ghép nhóm',
      [
        ['Bài 1. Khoảng biến thiên và khoảng tứ phân vị', 2, ['TOAN12_TK_C3_01']],
        ['Bài 2. Phương sai và độ lệch chuẩn', 2, ['TOAN12_TK_C3_02']],
      ],
    ],
  ],
  CD: [
    [
      'Chương I. Ứng dụng đạo hàm để khảo sát hàm số và vẽ đồ thị của hàm số',
      [
        ['Bài 1. Tính đơn điệu của hàm số', 3, ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02']],
        ['Bài 2. Giá trị lớn nhất và giá trị nhỏ nhất của hàm số', 2, ['TOAN12_GT_C1_03']],
        ['Bài 3. Đường tiệm cận của đồ thị hàm số', 2, ['TOAN12_GT_C1_04']],
        [
          'Bài 4. Khảo sát sự biến thiên và vẽ đồ thị của hàm số',
          3,
          ['TOAN12_GT_C1_05', 'TOAN12_GT_C1_06'],
        ],
      ],
    ],
    [
      'Chương II. Vectơ và hệ trục tọa độ trong không gian',
      [
        ['Bài 1. Vectơ và các phép toán vectơ trong không gian', 3, ['TOAN12_HH_C2_01']],
        ['Bài 2. Toạ độ của vectơ', 2, ['TOAN12_HH_C2_02']],
        ['Bài 3. Biểu thức toạ độ của các phép toán vectơ', 2, ['TOAN12_HH_C2_03']],
      ],
    ],
    [
      'Chương III. Các số đặc trưng đo mức độ phân tán cho mẫu số liệu ghép nhóm',
      [
        ['Bài 1. Khoảng biến thiên, khoảng tứ phân vị', 2, ['TOAN12_TK_C3_01']],
        ['Bài 2. Phương sai, độ lệch chuẩn', 2, ['TOAN12_TK_C3_02']],
      ],
    ],
  ],
};

function hasToan12Data(subject: unknown, grade: unknown): boolean {
  return subject === 'Toan' && grade === 12;
}

/**
 * The chapters of a subject, grade and series, each a new record carrying the series on
 * the chapter and every lesson. Empty for a pair without data (and for an unknown series).
 */
export function chaptersFor(query: {
  subject: string;
  grade: number | null;
  bookSeries: string;
}): CatalogueChapter[] {
  if (!hasToan12Data(query.subject, query.grade)) return [];
  if (!Object.hasOwn(TOAN_12_CHAPTERS, query.bookSeries)) return [];
  const series = query.bookSeries as BookSeriesCode;
  return TOAN_12_CHAPTERS[series].map(([title, lessons], c) => {
    const chapterId = `${series}-T12-C${c + 1}`;
    return {
      id: chapterId,
      title,
      bookSeries: series,
      lessons: lessons.map(([lessonTitle, periods, codes], l) => ({
        id: `${chapterId}-B-${l + 1}`,
        title: lessonTitle,
        periods,
        yccdCodes: [...codes],
        bookSeries: series,
      })),
    };
  });
}

/** The required outcomes of a subject and grade, whatever the series; shared read-only data. */
export function outcomesFor(query: {
  subject: string;
  grade: number | null;
}): readonly LearningOutcome[] {
  return hasToan12Data(query.subject, query.grade) ? TOAN_12_OUTCOMES : [];
}
