import { describe, expect, it } from 'vitest';
import { countWords, fileNameSlug, foldVietnamese, formatDate, withPrefix } from './text';

describe('foldVietnamese', () => {
  it.each([
    ['  Đường Tiệm Cận ', 'duong tiem can'],
    ['Đề kiểm tra', 'de kiem tra'],
    ['Sở GD&ĐT', 'so gd&dt'],
    ['TOÁN  12, học kỳ I', 'toan  12, hoc ky i'],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(foldVietnamese(input)).toBe(expected);
  });
});

describe('formatDate', () => {
  it.each([
    ['2026-11-03T01:30:00.000Z', '03/11/2026'],
    ['2026-11-30T17:30:00.000Z', '01/12/2026'],
    ['2026-12-31T16:59:59.999Z', '31/12/2026'],
    ['2026-12-31T17:00:00.000Z', '01/01/2027'],
    // A damaged stored time shows no date rather than breaking the list it stands in.
    ['', ''],
    ['không phải ngày', ''],
    ['2026-02-30T25:00:00Z', ''],
    [null, ''],
    [42, ''],
  ])('%s → %s', (iso, expected) => {
    expect(formatDate(iso as string)).toBe(expected);
  });
});

describe('countWords', () => {
  it.each([
    ['   ', 0],
    ['', 0],
    ['a  b\tc', 3],
    ['  một\u00a0hai\nba  ', 3],
    ['Hàm số', 2],
  ])('%j has %i words', (text, n) => {
    expect(countWords(text)).toBe(n);
  });
});

describe('withPrefix', () => {
  it.each([
    ['Trường', 'trường THPT X', [], 'trường THPT X'],
    ['Trường', '  THPT X ', [], 'Trường THPT X'],
    ['Trường', 'Trường', [], 'Trường'],
    ['Tổ', 'Toán', [], 'Tổ Toán'],
    ['Tổ', 'tổ Toán - Tin', [], 'tổ Toán - Tin'],
    [
      'Sở GD&ĐT',
      'Sở Giáo dục và Đào tạo Y',
      ['Sở Giáo dục', 'Sở GDĐT'],
      'Sở Giáo dục và Đào tạo Y',
    ],
    ['Sở GD&ĐT', 'Sở GDĐT Hà Nội', ['Sở Giáo dục', 'Sở GDĐT'], 'Sở GDĐT Hà Nội'],
    ['Sở GD&ĐT', 'Hà Nội', ['Sở Giáo dục', 'Sở GDĐT'], 'Sở GD&ĐT Hà Nội'],
  ])('%s + %j', (label, value, aliases, expected) => {
    expect(withPrefix(label, value, aliases)).toBe(expected);
  });
});

describe('fileNameSlug', () => {
  it.each([
    ['Giữa kỳ I', undefined, 'GiuaKyI'],
    ['Bài 1 – Tính đơn điệu và cực trị của hàm số', 30, 'Bai1TinhDonDieuVaCucTriCuaHamS'],
    ['Góc α và β', undefined, 'GocVa'],
    ['  ---  ', undefined, ''],
    ['a'.repeat(50), undefined, 'A' + 'a'.repeat(39)],
  ])('%j (max %s) → %j', (text, max, expected) => {
    expect(fileNameSlug(text, max)).toBe(expected);
  });
});
