// Shared records for the generator tests.
import type { ExamQuestionRequest, QuestionSlot } from '../../exam/question-records';
import type { LessonPlanRequest } from '../../lesson-plan/records';
import type { Ids } from '../../core/ids';

export function countingIds(prefix = 'req'): Ids {
  let n = 0;
  return { next: () => `${prefix}-${(n += 1)}` };
}

export function lessonPlanRequest(over: Partial<LessonPlanRequest> = {}): LessonPlanRequest {
  return {
    profile: {
      schoolName: 'THPT Chu Văn An',
      department: 'Tổ Toán',
      fullName: 'Nguyễn Văn A',
      educationDept: '',
      place: '',
    },
    subject: 'Toan',
    grade: 12,
    bookSeries: 'KNTT',
    lesson: {
      id: 'KNTT-T12-C1-B-1',
      title: 'Tính đơn điệu và cực trị của hàm số',
      periods: 3,
      yccdCodes: ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02'],
      bookSeries: 'KNTT',
    },
    periods: 3,
    yccd: [
      {
        code: 'TOAN12_GT_C1_01',
        text: 'Nhận biết được tính đồng biến, nghịch biến của hàm số.',
        cognitiveLevel: 'biet',
      },
      {
        code: 'TOAN12_GT_C1_02',
        text: 'Xác định được điểm cực trị của hàm số.',
        cognitiveLevel: 'hieu',
      },
    ],
    digitalCompetencies: [{ code: '2.1', label: 'Tương tác số' }],
    digitalTools: [
      { code: 'geogebra', label: 'GeoGebra' },
      { code: 'padlet', label: 'Padlet' },
    ],
    methods: {
      mo_dau: { code: 'tro_choi', label: 'Trò chơi' },
      hinh_thanh: { code: 'dam_thoai', label: 'Đàm thoại gợi mở' },
      luyen_tap: { code: 'nhom_doi', label: 'Thảo luận nhóm đôi' },
      van_dung: { code: 'giai_quyet_van_de', label: 'Dạy học giải quyết vấn đề' },
    },
    issuedAt: '2026-03-01T02:00:00.000Z',
    ...over,
  };
}

export function slot(over: Partial<QuestionSlot> = {}): QuestionSlot {
  return {
    part: 'p1',
    lessonId: 'KNTT-T12-C1-B-1',
    lessonTitle: 'Tính đơn điệu và cực trị của hàm số',
    key: 'p1·KNTT-T12-C1-B-1·biet·1',
    levels: ['biet'],
    yccdCodes: ['TOAN12_GT_C1_01'],
    number: 1,
    ...over,
  };
}

export function questionRequest(over: Partial<ExamQuestionRequest> = {}): ExamQuestionRequest {
  return {
    slot: slot(),
    yccd: [
      {
        code: 'TOAN12_GT_C1_01',
        text: 'Nhận biết được tính đồng biến, nghịch biến của hàm số.',
        cognitiveLevel: 'biet',
      },
    ],
    subject: 'Toan',
    grade: 12,
    examSessionId: 'exam-4f1c2d2e-8a5b-4c1e-9d7a-0b3e6f2a1c55',
    requestId: 'gen-1',
    ...over,
  };
}
