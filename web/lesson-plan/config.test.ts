import { describe, expect, it } from 'vitest';
import {
  buildLessonPlanRequest,
  configChapters,
  defaultLessonPlanConfig,
  emptyLessonPlanConfig,
  generateBlockReason,
  parsePeriods,
  type LessonPlanConfig,
  type LessonPlanProfile,
} from './config';
import {
  DEFAULT_METHODS,
  DIGITAL_COMPETENCIES,
  DIGITAL_TOOLS,
  LESSON_ACTIVITIES,
  LESSON_STEPS,
  TEACHING_METHODS,
  codeLabel,
  findByCode,
  pickByCodes,
} from './vocabulary';

const PROFILE: LessonPlanProfile = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [10, 12],
  subject: 'Toan',
  bookSeries: 'CTST',
  educationDept: 'Sở GD&ĐT Hà Nội',
  place: 'Hà Nội',
};

/** A configuration with lesson 1 of chapter 1 of the CTST series chosen, as the panel sets it. */
function chosen(over: Partial<LessonPlanConfig> = {}): LessonPlanConfig {
  return {
    ...emptyLessonPlanConfig(),
    bookSeries: 'CTST',
    grade: 12,
    chapterId: 'CTST-T12-C1',
    lessonId: 'CTST-T12-C1-B-2',
    periodsInput: '2',
    yccdCodes: ['TOAN12_GT_C1_06', 'TOAN12_GT_C1_03'],
    ...over,
  };
}

describe('tables', () => {
  it('hold the activities, steps and code tables in their order', () => {
    expect(LESSON_ACTIVITIES.map((a) => [a.key, a.title, a.short])).toEqual([
      ['mo_dau', 'Hoạt động 1: Mở đầu', 'Mở đầu'],
      ['hinh_thanh', 'Hoạt động 2: Hình thành kiến thức mới', 'Hình thành kiến thức'],
      ['luyen_tap', 'Hoạt động 3: Luyện tập', 'Luyện tập'],
      ['van_dung', 'Hoạt động 4: Vận dụng', 'Vận dụng'],
    ]);
    expect(LESSON_STEPS.map((s) => `${s.key}=${s.label}`)).toEqual([
      'chuyen_giao=Bước 1: Chuyển giao nhiệm vụ',
      'thuc_hien=Bước 2: Thực hiện nhiệm vụ',
      'bao_cao=Bước 3: Báo cáo, thảo luận',
      'ket_luan=Bước 4: Kết luận, nhận định',
    ]);
    expect(DIGITAL_COMPETENCIES.map(codeLabel)).toEqual([
      '1.1 Tra cứu thông tin',
      '1.2 Đánh giá dữ liệu và thông tin',
      '2.1 Tương tác số',
      '2.4 Hợp tác qua công nghệ số',
      '3.1 Phát triển nội dung số',
      '5.2 Giải quyết vấn đề kỹ thuật',
    ]);
    expect(DIGITAL_TOOLS.map((t) => `${t.code}=${t.label}`)).toEqual([
      'geogebra=GeoGebra',
      'phet=PhET Simulation',
      'padlet=Padlet',
      'kahoot=Kahoot',
      'canva=Canva',
      'ai_assistant=Trợ lý AI (ChatGPT/Gemini)',
    ]);
    expect(TEACHING_METHODS.map((m) => `${m.code}=${m.label}`)).toEqual([
      'tro_choi=Trò chơi',
      'dam_thoai=Đàm thoại gợi mở',
      'nhom_doi=Thảo luận nhóm đôi',
      'giai_quyet_van_de=Dạy học giải quyết vấn đề',
      'khan_trai_ban=Khăn trải bàn',
      'manh_ghep=Mảnh ghép',
      'tram=Dạy học theo trạm',
      'so_do_tu_duy=Sơ đồ tư duy',
      'hop_tac=Dạy học hợp tác (nhóm)',
    ]);
    expect(DEFAULT_METHODS).toEqual({
      mo_dau: 'tro_choi',
      hinh_thanh: 'dam_thoai',
      luyen_tap: 'nhom_doi',
      van_dung: 'giai_quyet_van_de',
    });
  });

  it('findByCode and pickByCodes go by code, in the codes’ order, dropping unknown codes', () => {
    expect(findByCode(DIGITAL_TOOLS, 'canva')?.label).toBe('Canva');
    expect(findByCode(DIGITAL_TOOLS, 'Canva')).toBeUndefined();
    expect(pickByCodes(DIGITAL_COMPETENCIES, ['2.1', '9.9', '1.1'])).toEqual([
      { code: '2.1', label: 'Tương tác số' },
      { code: '1.1', label: 'Tra cứu thông tin' },
    ]);
  });
});

describe('parsePeriods', () => {
  it.each<[string, number | string]>([
    [' 3 ', 3],
    ['07', 7],
    ['10', 10],
    ['1', 1],
    ['0', 'out_of_range'],
    ['11', 'out_of_range'],
    ['3.0', 'out_of_range'],
    ['+3', 'out_of_range'],
    ['-1', 'out_of_range'],
    ['3 tiết', 'out_of_range'],
    ['٣', 'out_of_range'],
    ['３', 'out_of_range'],
    ['99999999999999999999', 'out_of_range'],
    ['', 'required'],
    [' \t\u00a0', 'required'],
  ])('%j → %j', (text, expected) => {
    const r = parsePeriods(text);
    if (typeof expected === 'number') {
      expect(r).toEqual({ ok: true, value: expected });
      return;
    }
    expect(r.ok).toBe(false);
    if (r.ok) return;
    expect(r.error.code).toBe('VALIDATION_ERROR');
    expect(r.error.details).toEqual([{ field: 'periods', rule: expected }]);
    expect(r.error.message).toBe(
      expected === 'required' ? 'thiếu số tiết' : 'số tiết ngoài khoảng',
    );
  });
});

describe('generateBlockReason', () => {
  it.each<[string, Partial<LessonPlanConfig>, LessonPlanProfile, string | null]>([
    ['ready', {}, PROFILE, null],
    ['no lesson chosen', { lessonId: '' }, PROFILE, 'Chọn bài học để khởi tạo giáo án.'],
    [
      'lesson of another chapter',
      { chapterId: 'CTST-T12-C2' },
      PROFILE,
      'Chọn bài học để khởi tạo giáo án.',
    ],
    ['no series', { bookSeries: '' }, PROFILE, 'Chọn bài học để khởi tạo giáo án.'],
    ['no grade', { grade: null }, PROFILE, 'Chọn bài học để khởi tạo giáo án.'],
    [
      'no data for the subject',
      {},
      { ...PROFILE, subject: 'VatLi' },
      'Chọn bài học để khởi tạo giáo án.',
    ],
    ['periods 12', { periodsInput: '12' }, PROFILE, 'Sửa số tiết để khởi tạo giáo án.'],
    ['periods empty', { periodsInput: ' ' }, PROFILE, 'Sửa số tiết để khởi tạo giáo án.'],
    ['no outcome ticked', { yccdCodes: [] }, PROFILE, 'Chọn ít nhất một yêu cầu cần đạt.'],
    [
      'lesson before periods',
      { lessonId: '', periodsInput: 'x', yccdCodes: [] },
      PROFILE,
      'Chọn bài học để khởi tạo giáo án.',
    ],
    [
      'periods before outcomes',
      { periodsInput: 'x', yccdCodes: [] },
      PROFILE,
      'Sửa số tiết để khởi tạo giáo án.',
    ],
    [
      'only codes the catalogue no longer has',
      { yccdCodes: ['KHONG_CO', 'TOAN11_GT_C1_01'] },
      PROFILE,
      'Yêu cầu cần đạt đã chọn không còn trong chương trình — chọn lại để khởi tạo giáo án.',
    ],
    // The request keeps the ticked codes the catalogue has and starts with them.
    [
      'one code still in the catalogue',
      { yccdCodes: ['KHONG_CO', 'TOAN12_GT_C1_02'] },
      PROFILE,
      null,
    ],
  ])('%s', (_name, over, profile, expected) => {
    expect(generateBlockReason(profile, chosen(over))).toBe(expected);
  });
});

describe('buildLessonPlanRequest', () => {
  it('gives the full request: profile lines, lesson as the catalogue gives it, outcomes in catalogue order, picks in tick order', () => {
    const config = chosen({
      periodsInput: ' 03 ',
      digitalCompetencies: ['2.1', '1.1'],
      digitalTools: ['padlet', 'geogebra', 'khong-co'],
      methods: { ...DEFAULT_METHODS, luyen_tap: 'tram', van_dung: 'bi-xoa' },
    });
    expect(buildLessonPlanRequest(PROFILE, config)).toEqual({
      profile: {
        schoolName: 'THPT Chu Văn An',
        department: 'Tổ Toán – Tin',
        fullName: 'Nguyễn Thị Lan',
        educationDept: 'Sở GD&ĐT Hà Nội',
        place: 'Hà Nội',
      },
      subject: 'Toan',
      grade: 12,
      bookSeries: 'CTST',
      lesson: {
        id: 'CTST-T12-C1-B-2',
        title: 'Bài 2. Giá trị lớn nhất, giá trị nhỏ nhất của hàm số',
        periods: 2,
        yccdCodes: ['TOAN12_GT_C1_03', 'TOAN12_GT_C1_06'],
        bookSeries: 'CTST',
      },
      periods: 3,
      yccd: [
        {
          code: 'TOAN12_GT_C1_03',
          text: 'Xác định được giá trị lớn nhất, giá trị nhỏ nhất của hàm số trên một đoạn.',
          cognitiveLevel: 'hieu',
        },
        {
          code: 'TOAN12_GT_C1_06',
          text: 'Vận dụng được đạo hàm để giải quyết một số bài toán tối ưu trong thực tiễn.',
          cognitiveLevel: 'van_dung',
        },
      ],
      digitalCompetencies: [
        { code: '2.1', label: 'Tương tác số' },
        { code: '1.1', label: 'Tra cứu thông tin' },
      ],
      digitalTools: [
        { code: 'padlet', label: 'Padlet' },
        { code: 'geogebra', label: 'GeoGebra' },
      ],
      methods: {
        mo_dau: { code: 'tro_choi', label: 'Trò chơi' },
        hinh_thanh: { code: 'dam_thoai', label: 'Đàm thoại gợi mở' },
        luyen_tap: { code: 'tram', label: 'Dạy học theo trạm' },
        van_dung: { code: 'tro_choi', label: 'Trò chơi' },
      },
    });
  });

  it('a profile without the optional lines gives empty texts, never absent fields', () => {
    const bare: LessonPlanProfile = { ...PROFILE };
    delete bare.educationDept;
    delete bare.place;
    const request = buildLessonPlanRequest(bare, chosen())!;
    expect(request.profile).toEqual({
      schoolName: 'THPT Chu Văn An',
      department: 'Tổ Toán – Tin',
      fullName: 'Nguyễn Thị Lan',
      educationDept: '',
      place: '',
    });
    expect(Object.keys(request)).toEqual([
      'profile',
      'subject',
      'grade',
      'bookSeries',
      'lesson',
      'periods',
      'yccd',
      'digitalCompetencies',
      'digitalTools',
      'methods',
    ]);
    expect(request.digitalCompetencies).toEqual([]);
  });

  it.each<[string, Partial<LessonPlanConfig>]>([
    ['no lesson', { lessonId: '' }],
    ['bad periods', { periodsInput: '0' }],
    ['no ticked code in the catalogue', { yccdCodes: ['TOAN11_X'] }],
    ['no outcome at all', { yccdCodes: [] }],
  ])('gives nothing with %s', (_name, over) => {
    expect(buildLessonPlanRequest(PROFILE, chosen(over))).toBeUndefined();
  });

  it('never hands out the catalogue’s shared records', () => {
    const request = buildLessonPlanRequest(PROFILE, chosen())!;
    expect(Object.isFrozen(request.yccd[0])).toBe(false);
    expect(Object.isFrozen(request.methods.mo_dau)).toBe(false);
  });
});

describe('default configuration', () => {
  it('starts from the profile’s series and its first grade with catalogue data', () => {
    expect(defaultLessonPlanConfig(PROFILE)).toEqual({
      ...emptyLessonPlanConfig(),
      bookSeries: 'CTST',
      grade: 12,
    });
  });

  it('falls back to the first grade without data, and to no grade without grades', () => {
    expect(defaultLessonPlanConfig({ ...PROFILE, subject: 'VatLi' }).grade).toBe(10);
    expect(defaultLessonPlanConfig({ ...PROFILE, grades: [] }).grade).toBeNull();
  });

  it('gives a fresh methods map each time', () => {
    const a = emptyLessonPlanConfig();
    a.methods.mo_dau = 'tram';
    expect(emptyLessonPlanConfig().methods.mo_dau).toBe('tro_choi');
    expect(DEFAULT_METHODS.mo_dau).toBe('tro_choi');
  });

  it('lists the chapters only for a known series and a grade', () => {
    expect(configChapters(PROFILE, chosen()).map((c) => c.lessons.length)).toEqual([4, 2, 2]);
    expect(configChapters(PROFILE, chosen({ bookSeries: 'cd' }))).toEqual([]);
    expect(configChapters(PROFILE, chosen({ grade: null }))).toEqual([]);
  });
});
