import { describe, expect, it } from 'vitest';
import { documentDateText, lessonPlanHeaderModel } from './lesson-plan-header';
import type { LessonPlanRequest } from './records';
import { buildLessonPlanRequest } from './config';
import { PROFILE, readyConfig } from './testing/fixtures';

function request(
  profile: Partial<LessonPlanRequest['profile']> = {},
  over: Partial<LessonPlanRequest> = {},
): LessonPlanRequest {
  const built = buildLessonPlanRequest(PROFILE, readyConfig())!;
  return {
    ...built,
    profile: { ...built.profile, ...profile },
    issuedAt: '2026-11-20T09:00:00.000Z',
    ...over,
  };
}

describe('documentDateText', () => {
  it.each([
    ['2026-01-05T10:00:00Z', 'ngày 05 tháng 01 năm 2026'],
    ['2026-02-14T03:00:00Z', 'ngày 14 tháng 02 năm 2026'],
    ['2026-03-01T18:30:00Z', 'ngày 02 tháng 3 năm 2026'],
    ['2025-12-31T17:00:00Z', 'ngày 01 tháng 01 năm 2026'],
    ['2026-11-20T09:00:00Z', 'ngày 20 tháng 11 năm 2026'],
  ])('%s gives %s whatever the machine zone', (instant, text) => {
    expect(documentDateText(instant)).toBe(text);
    expect(documentDateText(new Date(instant))).toBe(text);
  });

  it('a stored time that is not a time gives no date', () => {
    expect(documentDateText('hôm qua')).toBeNull();
  });
});

describe('lessonPlanHeaderModel', () => {
  it.each([
    [{ educationDept: 'Hà Nội' }, 'Sở GD&ĐT Hà Nội'],
    [{ educationDept: 'Sở Giáo dục và Đào tạo Hà Nội' }, 'Sở Giáo dục và Đào tạo Hà Nội'],
    [{ educationDept: 'SỞ GDĐT HÀ NỘI' }, 'SỞ GDĐT HÀ NỘI'],
    [{ educationDept: '  Sở GD&ĐT Huế ' }, 'Sở GD&ĐT Huế'],
  ])('education department %j heads the agency as %s', (profile, line) => {
    expect(lessonPlanHeaderModel(request(profile)).agency[0]).toBe(line);
  });

  it.each([
    ['THPT Số 1', 'Trường THPT Số 1'],
    ['trường thpt Số 1', 'trường thpt Số 1'],
    ['  Truong THPT Số 1 ', 'Truong THPT Số 1'],
  ])('school %j is printed as %s', (schoolName, line) => {
    expect(lessonPlanHeaderModel(request({ schoolName })).agency[0]).toBe(line);
  });

  it.each([
    ['Toán - Tin', 'Tổ Toán - Tin'],
    ['Tổ Toán - Tin', 'Tổ Toán - Tin'],
    ['Toán', 'Tổ Toán'],
  ])('department %j gives the agency line %s and stays as typed on the teacher line', (d, line) => {
    const model = lessonPlanHeaderModel(request({ department: d }));
    expect(model.agency.at(-1)).toBe(line);
    expect(model.department).toBe(d);
  });

  it('without an education department (or one of blanks) the agency has two lines', () => {
    for (const educationDept of ['', '   ']) {
      expect(lessonPlanHeaderModel(request({ educationDept })).agency).toEqual([
        'Trường THPT Chu Văn An',
        'Tổ Toán – Tin',
      ]);
    }
  });

  it('the date line needs both a place and a start time', () => {
    expect(lessonPlanHeaderModel(request({ place: 'Hà Nội' })).dateLine).toBe(
      'Hà Nội, ngày 20 tháng 11 năm 2026',
    );
    expect(lessonPlanHeaderModel(request({ place: '  ' })).dateLine).toBeNull();
    expect(lessonPlanHeaderModel(request({}, { issuedAt: undefined })).dateLine).toBeNull();
  });

  it('teacher, title and the meta line with middle dots', () => {
    const model = lessonPlanHeaderModel(request());
    expect(model).toMatchObject({
      teacher: 'Nguyễn Thị Lan',
      lessonTitle: 'Bài 1. Tính đơn điệu và cực trị của hàm số',
      meta: 'Thời lượng: 3 tiết · Khối 12 · Bộ sách: Kết nối tri thức',
    });
  });
});
