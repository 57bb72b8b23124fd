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
    // Before mid-June 1975 the zone was UTC+8.
    ['1975-06-12T15:59:59.999Z', '12/06/1975'],
    ['1975-06-12T16:00:00.000Z', '12/06/1975'],
    ['1975-06-12T17:00:00.000Z', '13/06/1975'],
    ['1959-12-31T16:00:00.000Z', '01/01/1960'],
    // A damaged stored time shows no date rather than breaking the list it stands in.
    ['', ''],
    ['không phải ngày', ''],
    ['2026-02-30T25:00:00Z', ''],
    [null, ''],
    [42, ''],
  ])('%s → %s', (iso, expected) => {
    expect(formatDate(iso as string)).toBe(expected);
  });

  it("gives the zone data's date for every instant, on both sides of the 1975 change", () => {
    const zone = new Intl.DateTimeFormat('en-GB', {
      timeZone: 'Asia/Ho_Chi_Minh',
      day: '2-digit',
      month: '2-digit',
      year: 'numeric',
    });
    // Every 7 h 13 min from 1960 to 2100: every hour of the day, every month end and leap day.
    for (let t = Date.UTC(1960, 0, 1); t < Date.UTC(2100, 0, 1); t += 26_000_000) {
      const iso = new Date(t).toISOString();
      expect(formatDate(iso), iso).toBe(zone.format(new Date(t)));
    }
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
