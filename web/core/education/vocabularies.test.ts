import { describe, expect, test } from 'vitest';
import {
  BOOK_SERIES,
  GRADES,
  SUBJECTS,
  isBookSeries,
  isGrade,
  isSubject,
  seriesLabel,
  subjectLabel,
} from './vocabularies';

describe('vocabularies', () => {
  test('hold the three series, fourteen subjects and three grades in their fixed order', () => {
    expect(BOOK_SERIES.map((s) => [s.code, s.label])).toEqual([
      ['KNTT', 'Kết nối tri thức'],
      ['CTST', 'Chân trời sáng tạo'],
      ['CD', 'Cánh Diều'],
    ]);
    expect(SUBJECTS.map((s) => [s.code, s.label])).toEqual([
      ['Toan', 'Toán'],
      ['NguVan', 'Ngữ văn'],
      ['TiengAnh', 'Tiếng Anh'],
      ['VatLi', 'Vật lí'],
      ['HoaHoc', 'Hóa học'],
      ['SinhHoc', 'Sinh học'],
      ['LichSu', 'Lịch sử'],
      ['DiaLi', 'Địa lí'],
      ['GDKTPL', 'Giáo dục kinh tế và pháp luật'],
      ['TinHoc', 'Tin học'],
      ['CongNghe', 'Công nghệ'],
      ['GDTC', 'Giáo dục thể chất'],
      ['GDQPAN', 'Giáo dục quốc phòng và an ninh'],
      ['HDTN', 'Hoạt động trải nghiệm, hướng nghiệp'],
    ]);
    expect(GRADES).toEqual([10, 11, 12]);
  });

  test.each([
    ['CD', 'Cánh Diều'],
    ['', ''],
    ['cd', 'cd'],
    ['XYZ', 'XYZ'],
  ])('seriesLabel(%j) is %j', (code, label) => {
    expect(seriesLabel(code)).toBe(label);
  });

  test.each([
    ['GDQPAN', 'Giáo dục quốc phòng và an ninh'],
    ['Toan', 'Toán'],
    ['toan', 'toan'],
    ['Triet', 'Triet'],
  ])('subjectLabel(%j) is %j', (code, label) => {
    expect(subjectLabel(code)).toBe(label);
  });

  test.each<[string, (v: unknown) => boolean, unknown[], unknown[]]>([
    [
      'isBookSeries',
      isBookSeries,
      ['KNTT', 'CTST', 'CD'],
      ['', 'cd', 'kntt', null, undefined, 1, {}],
    ],
    [
      'isSubject',
      isSubject,
      SUBJECTS.map((s) => s.code),
      ['', 'toan', 'TOAN', 'Toán', null, 12, ['Toan']],
    ],
    ['isGrade', isGrade, [10, 11, 12], ['10', '12', 9, 13, 10.5, NaN, null, undefined]],
  ])('%s accepts exactly its codes', (_name, predicate, yes, no) => {
    for (const v of yes) expect(predicate(v)).toBe(true);
    for (const v of no) expect(predicate(v)).toBe(false);
  });
});
