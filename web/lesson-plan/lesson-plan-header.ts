// The official header of a lesson plan: agency lines, national title and motto, the place
// and date, the teacher line and the title block. The A4 preview and the Word document both
// print it from this one model, so they always carry the same lines.
import { seriesLabel } from '../core/education/vocabularies';
import { withPrefix } from '../core/text';
import type { LessonPlanRequest } from './records';

/** Shown in capitals through styling; the text itself is in sentence case. */
export const NATIONAL_TITLE = 'Cộng hòa xã hội chủ nghĩa Việt Nam';
export const NATIONAL_MOTTO = 'Độc lập - Tự do - Hạnh phúc';

/** The standards the page follows, shown as a strip above the work area. */
export const STANDARDS: readonly string[] = Object.freeze([
  'Khung kế hoạch bài dạy CV 5512/BGDĐT',
  'Năng lực số CV 5588/BGDĐT',
  'Thể thức văn bản NĐ 30/2020/NĐ-CP',
]);

/** Shown under the generate button. */
export const MARGIN_LABEL = 'Lề NĐ 30: 20-20-15-30 mm';

export interface LessonPlanHeaderModel {
  /** Two or three lines, the education department first when there is one. */
  agency: string[];
  dateLine: string | null;
  teacher: string;
  /** As typed, without the "Tổ" prefix. */
  department: string;
  lessonTitle: string;
  meta: string;
}

// Vietnam has kept UTC+7 without daylight saving time since 1975.
const UTC7_MS = 7 * 60 * 60 * 1000;

/**
 * "ngày 05 tháng 01 năm 2026": the day in Vietnam, the day with a leading zero below 10, the
 * month with one for January and February only, as official documents write it. An instant
 * that is not a time gives null.
 */
export function documentDateText(instant: Date | string): string | null {
  const ms = typeof instant === 'string' ? Date.parse(instant) : instant.getTime();
  if (!Number.isFinite(ms)) return null;
  const d = new Date(ms + UTC7_MS);
  const day = d.getUTCDate();
  const month = d.getUTCMonth() + 1;
  const dd = day < 10 ? `0${day}` : String(day);
  const mm = month <= 2 ? `0${month}` : String(month);
  return `ngày ${dd} tháng ${mm} năm ${d.getUTCFullYear()}`;
}

/** The label before a value the teacher typed, or nothing when the value is blank. */
function labelled(label: string, value: string, aliases?: string[]): string {
  return value.trim() === '' ? '' : withPrefix(label, value, aliases);
}

export function lessonPlanHeaderModel(request: LessonPlanRequest): LessonPlanHeaderModel {
  const profile = request.profile;
  const dept = (profile.educationDept ?? '').trim();
  const place = (profile.place ?? '').trim();
  const agency = [
    labelled('Sở GD&ĐT', dept, ['Sở Giáo dục', 'Sở GDĐT']),
    labelled('Trường', profile.schoolName),
    labelled('Tổ', profile.department),
  ].filter((line) => line !== '');
  const date = place !== '' && request.issuedAt ? documentDateText(request.issuedAt) : null;
  return {
    agency,
    dateLine: date === null ? null : `${place}, ${date}`,
    teacher: profile.fullName,
    department: profile.department,
    lessonTitle: request.lesson.title,
    meta: `Thời lượng: ${request.periods} tiết · Khối ${request.grade} · Bộ sách: ${seriesLabel(request.bookSeries)}`,
  };
}
