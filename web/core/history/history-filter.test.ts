import { describe, expect, test } from 'vitest';
import { filterHistory, historyTime, type HistoryTypeFilter } from './history-filter';
import { loadSampleHistory, type HistoryItem } from './history-item';

const row = (id: string, createdAt: string, over: Partial<HistoryItem> = {}): HistoryItem => ({
  id,
  title: `Giáo án ${id}`,
  type: 'lesson-plan',
  subject: 'Toan',
  grade: 12,
  bookSeries: 'KNTT',
  createdAt,
  href: `/giao-an/${id}`,
  ...over,
});

const ids = (rows: HistoryItem[]) => rows.map((r) => r.id);

describe('filterHistory over the sample rows', () => {
  test('all of them, newest first', async () => {
    expect(ids(filterHistory(await loadSampleHistory(), 'all', ''))).toEqual([
      'm6',
      'm5',
      'm4',
      'm3',
      'm2',
      'm1',
    ]);
  });

  test('a draft last saved on 4 November sorts between m2 and m1', async () => {
    const draft = row('d', '2026-11-04T00:00:00.000Z');
    const shown = ids(filterHistory([draft, ...(await loadSampleHistory())], 'all', ''));
    expect(shown.slice(-3)).toEqual(['m2', 'd', 'm1']);
  });

  test.each<[string, HistoryTypeFilter, string, string[]]>([
    ['no diacritics', 'all', 'toan', ['m3']],
    ['upper case', 'all', 'TOAN', ['m3']],
    ['spaces around', 'all', '  toán  ', ['m3']],
    // The subject column says Toán on every row; only titles are searched.
    ['đ folded', 'all', 'duong tiem', ['m4']],
    ['lesson plans only', 'lesson-plan', '', ['m6', 'm4', 'm2', 'm1']],
    ['exams only', 'exam', '', ['m5', 'm3']],
    ['exams with a query', 'exam', 'kiem tra 15', ['m5']],
    ['exams with a lesson-plan query', 'exam', 'giao an', []],
    ['nothing matches', 'all', 'hình học không gian', []],
  ])('%s', async (_, type, query, expected) => {
    expect(ids(filterHistory(await loadSampleHistory(), type, query))).toEqual(expected);
  });
});

describe('order by parsed time', () => {
  test('a time with an offset lands at its instant, not by its text', () => {
    const rows = [
      row('utc-0030', '2026-11-04T00:30:00.000Z'),
      // 00:00 UTC written in Vietnam's zone: its text sorts after "2026-11-04T00:30…".
      row('hcm-0700', '2026-11-04T07:00:00+07:00'),
      row('utc-0015', '2026-11-04T00:15Z'),
      row('date-only', '2026-11-05'),
    ];
    expect(ids(filterHistory(rows, 'all', ''))).toEqual([
      'date-only',
      'utc-0030',
      'utc-0015',
      'hcm-0700',
    ]);
  });

  test('unreadable times sort last, in loader order; equal times keep loader order', () => {
    const rows = [
      row('broken-1', 'hôm qua'),
      row('a', '2026-11-04T00:00:00.000Z'),
      row('broken-2', ''),
      row('b', '2026-11-04T07:00:00+07:00', { type: 'exam' }),
      row('broken-3', '1'),
      row('c', '2026-11-06T00:00:00.000Z'),
    ];
    expect(ids(filterHistory(rows, 'all', ''))).toEqual([
      'c',
      'a',
      'b',
      'broken-1',
      'broken-2',
      'broken-3',
    ]);
  });

  test('the given list is left as it was', () => {
    const rows = [row('old', '2026-01-01T00:00:00Z'), row('new', '2026-02-01T00:00:00Z')];
    filterHistory(rows, 'all', '');
    expect(ids(rows)).toEqual(['old', 'new']);
  });
});

describe('historyTime', () => {
  test.each<[unknown, number | null]>([
    ['2026-11-04T00:00:00.000Z', Date.UTC(2026, 10, 4)],
    ['2026-11-04T07:00:00+07:00', Date.UTC(2026, 10, 4)],
    ['2026-11-04', Date.UTC(2026, 10, 4)],
    ['2026-13-40T00:00:00Z', null],
    ['1', null],
    ['Nov 4 2026', null],
    ['', null],
    [null, null],
    [1762214400000, null],
  ])('%j → %j', (value, expected) => {
    expect(historyTime(value)).toBe(expected);
  });
});
