import { describe, expect, test } from 'vitest';
import { chaptersFor, outcomesFor } from './catalogue';
import { BOOK_SERIES, SUBJECTS } from './vocabularies';
import { LEVELS } from '../../exam/levels';

const allSeries = BOOK_SERIES.map((s) => s.code);

describe('curriculum catalogue', () => {
  test.each([
    ['KNTT', [5, 3, 2]],
    ['CTST', [4, 2, 2]],
    ['CD', [4, 3, 2]],
  ])('Toán 12 %s has three chapters with %j lessons', (series, counts) => {
    const chapters = chaptersFor({ subject: 'Toan', grade: 12, bookSeries: series });
    expect(chapters.map((c) => c.id)).toEqual([1, 2, 3].map((n) => `${series}-T12-C${n}`));
    expect(chapters.map((c) => c.lessons.length)).toEqual(counts);
    for (const chapter of chapters) {
      expect(chapter.bookSeries).toBe(series);
      chapter.lessons.forEach((lesson, i) => {
        expect(lesson.id).toBe(`${chapter.id}-B-${i + 1}`);
        expect(lesson.bookSeries).toBe(series);
        expect(Number.isInteger(lesson.periods) && lesson.periods > 0).toBe(true);
      });
    }
  });

  test('holds 9 chapters, 27 lessons and 11 outcomes, each series covering every outcome', () => {
    const outcomes = outcomesFor({ subject: 'Toan', grade: 12 });
    expect(outcomes).toHaveLength(11);
    expect(outcomes.map((o) => o.code)).toEqual([
      'TOAN12_GT_C1_01',
      'TOAN12_GT_C1_02',
      'TOAN12_GT_C1_03',
      'TOAN12_GT_C1_04',
      'TOAN12_GT_C1_05',
      'TOAN12_GT_C1_06',
      'TOAN12_HH_C2_01',
      'TOAN12_HH_C2_02',
      'TOAN12_HH_C2_03',
      'TOAN12_TK_C3_01',
      'TOAN12_TK_C3_02',
    ]);
    expect(outcomes.map((o) => o.cognitiveLevel).join(' ')).toBe(
      'biet hieu hieu biet van_dung van_dung biet hieu van_dung hieu van_dung',
    );
    for (const o of outcomes) {
      expect(o.code).toMatch(/^TOAN12_(GT|HH|TK)_C[1-3]_\d{2}$/);
      expect(LEVELS).toContain(o.cognitiveLevel);
    }
    const known = new Set(outcomes.map((o) => o.code));
    let chapters = 0;
    let lessons = 0;
    for (const series of allSeries) {
      const list = chaptersFor({ subject: 'Toan', grade: 12, bookSeries: series });
      chapters += list.length;
      const covered = new Set<string>();
      for (const lesson of list.flatMap((c) => c.lessons)) {
        lessons += 1;
        for (const code of lesson.yccdCodes) {
          expect(known.has(code)).toBe(true);
          covered.add(code);
        }
      }
      expect(covered).toEqual(known);
    }
    expect(chapters).toBe(9);
    expect(lessons).toBe(27);
  });

  test('TOAN12_GT_C1_06 belongs to a different lesson in each series', () => {
    const holders = allSeries.map((series) =>
      chaptersFor({ subject: 'Toan', grade: 12, bookSeries: series })
        .flatMap((c) => c.lessons)
        .filter((l) => l.yccdCodes.includes('TOAN12_GT_C1_06'))
        .map((l) => [l.id, l.yccdCodes]),
    );
    expect(holders).toEqual([
      [['KNTT-T12-C1-B-5', ['TOAN12_GT_C1_06']]],
      [['CTST-T12-C1-B-2', ['TOAN12_GT_C1_03', 'TOAN12_GT_C1_06']]],
      [['CD-T12-C1-B-4', ['TOAN12_GT_C1_05', 'TOAN12_GT_C1_06']]],
    ]);
  });

  test('keeps each series\u2019 own titles', () => {
    const title = (series: string, c: number, l: number) =>
      chaptersFor({ subject: 'Toan', grade: 12, bookSeries: series })[c].lessons[l].title;
    expect(title('KNTT', 1, 0)).toBe('Bài 6. Vectơ trong không gian');
    expect(title('CTST', 1, 1)).toBe('Bài 2. Toạ độ của vectơ trong không gian');
    expect(title('CD', 2, 1)).toBe('Bài 2. Phương sai, độ lệch chuẩn');
    expect(chaptersFor({ subject: 'Toan', grade: 12, bookSeries: 'CD' })[0].title).toBe(
      'Chương I. Ứng dụng đạo hàm để khảo sát hàm số và vẽ đồ thị của hàm số',
    );
  });

  test('gives empty lists outside Toán 12, comparing subject and grade exactly', () => {
    const others: Array<{ subject: string; grade: number | null }> = [
      { subject: 'Toan', grade: 11 },
      { subject: 'Toan', grade: 10 },
      { subject: 'Toan', grade: null },
      { subject: 'toan', grade: 12 },
      ...SUBJECTS.filter((s) => s.code !== 'Toan').map((s) => ({ subject: s.code, grade: 12 })),
    ];
    for (const q of others) {
      expect(outcomesFor(q)).toEqual([]);
      for (const bookSeries of allSeries) expect(chaptersFor({ ...q, bookSeries })).toEqual([]);
    }
    expect(outcomesFor({ subject: 'Toan', grade: '12' as unknown as number })).toEqual([]);
  });

  test('hands out new chapter records, so a caller cannot change the catalogue', () => {
    const first = chaptersFor({ subject: 'Toan', grade: 12, bookSeries: 'KNTT' });
    first[0].lessons[0].yccdCodes.push('X');
    first[0].title = 'changed';
    const again = chaptersFor({ subject: 'Toan', grade: 12, bookSeries: 'KNTT' });
    expect(again[0].title).not.toBe('changed');
    expect(again[0].lessons[0].yccdCodes).toEqual(['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02']);
    expect(Object.isFrozen(outcomesFor({ subject: 'Toan', grade: 12 }))).toBe(true);
  });
});
