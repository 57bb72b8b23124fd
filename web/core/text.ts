// Shared text helpers for Vietnamese titles, dates and file names.

/** Folds for comparison: no diacritics, đ→d, lower case, trimmed. Inner spacing stays. */
export function foldVietnamese(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .replaceAll('đ', 'd')
    .replaceAll('Đ', 'D')
    .toLowerCase()
    .trim();
}

// Vietnam's zone has kept UTC+7, without summer time, since this instant (1975-06-13 00:00
// there); for anything later the date is plain arithmetic. Older instants ask the zone data,
// whose formatter is built only then: building one costs the start several MiB of
// locale and zone tables.
const FIXED_OFFSET_SINCE = Date.UTC(1975, 5, 12, 16);
const VIETNAM_OFFSET_MS = 7 * 3_600_000;
let zoneDateFormat: Intl.DateTimeFormat | undefined;

const twoDigits = (n: number) => String(n).padStart(2, '0');

function zoneDateParts(instant: Date): [day: string, month: string, year: string] {
  zoneDateFormat ??= new Intl.DateTimeFormat('vi-VN', {
    timeZone: 'Asia/Ho_Chi_Minh',
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
  });
  const parts = zoneDateFormat.formatToParts(instant);
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return [get('day'), get('month'), get('year')];
}

/**
 * DD/MM/YYYY of a stored instant, in Vietnam's zone rather than the machine's; the empty text
 * for a time that cannot be read, so one damaged entry cannot take a list down with it.
 */
export function formatDate(iso: string): string {
  // Stored data is not typed: a number or null is no more a stored time than "hôm qua".
  if (typeof iso !== 'string') return '';
  const instant = new Date(iso);
  const time = instant.getTime();
  if (Number.isNaN(time)) return '';
  if (time < FIXED_OFFSET_SINCE) return zoneDateParts(instant).join('/');
  const local = new Date(time + VIETNAM_OFFSET_MS);
  return `${twoDigits(local.getUTCDate())}/${twoDigits(local.getUTCMonth() + 1)}/${local.getUTCFullYear()}`;
}

export function countWords(text: string): number {
  const t = text.trim();
  return t === '' ? 0 : t.split(/\s+/u).length;
}

/** Puts `label` before `value` unless the teacher already wrote it (or one of its aliases). */
export function withPrefix(label: string, value: string, aliases: string[] = []): string {
  const trimmed = value.trim();
  const folded = foldVietnamese(trimmed);
  const labelled = [label, ...aliases].some((l) => {
    const f = foldVietnamese(l);
    return folded === f || folded.startsWith(f + ' ');
  });
  return labelled ? trimmed : `${label} ${trimmed}`;
}

/** ASCII CamelCase piece of a file name, cut to `max` characters. */
export function fileNameSlug(text: string, max = 40): string {
  return foldVietnamese(text)
    .split(/[^a-z0-9]+/)
    .filter((p) => p !== '')
    .map((p) => p.charAt(0).toUpperCase() + p.slice(1))
    .join('')
    .slice(0, max);
}
