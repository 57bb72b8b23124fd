import { describe, expect, it } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
import { freshLessonPlanState, type ActivitySlot } from './lesson-plan-store';
import { emptyLessonPlanConfig } from './config';
import type { LessonPlanActivity, LessonPlanRequest } from './records';
import { groupThousands, lessonPlanWordCount, wordCountLine } from './word-count';

const d = (text: string) => parseMarkdownLite(text);

const REQUEST: LessonPlanRequest = {
  profile: {
    schoolName: 'THPT A',
    department: 'Toán',
    fullName: 'Lan',
    educationDept: '',
    place: '',
  },
  subject: 'Toan',
  grade: 12,
  bookSeries: 'KNTT',
  lesson: { id: 'l', title: 'Bài 1', periods: 3, yccdCodes: ['c'], bookSeries: 'KNTT' },
  periods: 3,
  yccd: [{ code: 'c', text: 'a b', cognitiveLevel: 'biet' }],
  digitalCompetencies: [],
  digitalTools: [],
  methods: {
    mo_dau: { code: 'tro_choi', label: 'Trò chơi' },
    hinh_thanh: { code: 'tro_choi', label: 'Trò chơi' },
    luyen_tap: { code: 'tro_choi', label: 'Trò chơi' },
    van_dung: { code: 'tro_choi', label: 'Trò chơi' },
  },
};

// Trường THPT A 3, Tổ Toán 2, national title 8, motto 8 (the hyphens count), no date,
// teacher line 6, department line 4, "Kế hoạch bài dạy" 4, "Bài 1" 2, meta 14, section I
// heading 7, the outcome 2, section II 8, section III 5.
const HEADER_WORDS = 73;

const ACTIVITY: LessonPlanActivity = {
  muc_tieu: d('x'),
  noi_dung: d('x'),
  san_pham: d('x'),
  steps: [
    { key: 'chuyen_giao', gv_hs: d('x'), du_kien: d('x') },
    { key: 'la', gv_hs: d('x'), du_kien: d('x') },
  ],
};
// Title 5, the four labels 14, three fields 3, step 1 label 6 and two cells, the unknown
// step's label nothing and two cells.
const ACTIVITY_WORDS = 32;

function plan(over: { overview?: boolean; activity?: Partial<ActivitySlot> } = {}) {
  const s = freshLessonPlanState(emptyLessonPlanConfig());
  return {
    request: REQUEST,
    overview: over.overview
      ? {
          status: 'done' as const,
          content: { competencies: d('x y z'), qualities: d('x y z'), equipment: d('**x** y z') },
        }
      : s.overview,
    activities: over.activity
      ? { ...s.activities, mo_dau: { ...s.activities.mo_dau, ...over.activity } }
      : s.activities,
  };
}

describe('lessonPlanWordCount', () => {
  it('is 0 without a request', () => {
    const s = freshLessonPlanState(emptyLessonPlanConfig());
    expect(lessonPlanWordCount(s)).toBe(0);
  });

  it('counts the header, the outcomes and the section headings of a plan just started', () => {
    expect(lessonPlanWordCount(plan())).toBe(HEADER_WORDS);
  });

  it('adds the overview sub-headings and fields once the overview has content', () => {
    expect(lessonPlanWordCount(plan({ overview: true }))).toBe(HEADER_WORDS + 4 + 4 + 9);
  });

  it('counts an activity that has content whatever its status; an unknown step label counts nothing', () => {
    for (const status of ['done', 'loading', 'error'] as const) {
      expect(lessonPlanWordCount(plan({ activity: { status, content: ACTIVITY } }))).toBe(
        HEADER_WORDS + ACTIVITY_WORDS,
      );
    }
  });

  it('adds digital competencies by code and label and tools by label', () => {
    const request = {
      ...REQUEST,
      digitalCompetencies: [{ code: '1.1', label: 'Tra cứu thông tin' }],
      digitalTools: [{ code: 'ai_assistant', label: 'Trợ lý AI (ChatGPT/Gemini)' }],
    };
    expect(lessonPlanWordCount({ ...plan(), request })).toBe(HEADER_WORDS + 5 + 4);
  });
});

describe('toolbar line', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1234, '1.234'],
    [1234567, '1.234.567'],
  ])('%i is written %s', (n, text) => {
    expect(groupThousands(n)).toBe(text);
  });

  it('reads "Chưa có nội dung" without a request', () => {
    expect(wordCountLine(false, 0)).toBe('Chưa có nội dung');
    expect(wordCountLine(true, 1234)).toBe('Định dạng A4 · 1.234 từ');
  });
});
