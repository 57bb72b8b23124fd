// What the start page shows of its rows: one kind or all, titles matching the folded query,
// newest first.
import { foldVietnamese } from '../text';
import type { DocumentType, HistoryItem } from './history-item';

export type HistoryTypeFilter = 'all' | DocumentType;

// ISO 8601 in its extended form, with or without time, fraction and offset.
const ISO_TIME = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})?)?$/;

/**
 * The instant of a stored time in milliseconds, or null when it cannot be read. Only ISO
 * forms count: the engine would read other texts (a bare "1" as the year 2001) by guesswork.
 */
export function historyTime(value: unknown): number | null {
  if (typeof value !== 'string' || !ISO_TIME.test(value.trim())) return null;
  const t = Date.parse(value.trim());
  return Number.isNaN(t) ? null : t;
}

export function filterHistory(
  rows: readonly HistoryItem[],
  type: HistoryTypeFilter,
  query: string,
): HistoryItem[] {
  const folded = foldVietnamese(query);
  const kept = rows.filter(
    (row) =>
      (type === 'all' || row.type === type) &&
      (folded === '' || foldVietnamese(row.title).includes(folded)),
  );
  // Sorted by instant rather than by text, so a time written with an offset still lands in
  // its place; unreadable times go last. The sort is stable: equal times keep the loader's
  // order (lesson plans, exams, samples).
  const times = new Map(kept.map((row) => [row, historyTime(row.createdAt)]));
  return kept.sort((a, b) => {
    const ta = times.get(a) ?? null;
    const tb = times.get(b) ?? null;
    if (ta === null || tb === null) return ta === tb ? 0 : ta === null ? 1 : -1;
    return tb - ta;
  });
}
