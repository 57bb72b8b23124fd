// The teacher profile: who the teacher is and what they teach. Printed in document headers
// and used as the authoring pages' defaults.
import { AppError, type FieldDetail } from '../core/errors';
import { isBookSeries, isGrade, isSubject } from '../core/education/vocabularies';
import { err, ok, type Result } from '../core/result';

/** The stored record; a loaded profile always has `educationDept` and `place` (maybe empty). */
export interface TeacherProfile {
  schoolName: string;
  department: string;
  fullName: string;
  grades: number[];
  subject: string;
  bookSeries: string;
  educationDept: string;
  place: string;
  /** ISO 8601 UTC time of the last save. */
  updatedAt: string;
}

/** What the profile form edits: texts as typed, grades in the order ticked. */
export interface ProfileInput {
  schoolName: string;
  department: string;
  fullName: string;
  grades: readonly number[];
  subject: string;
  bookSeries: string;
  educationDept?: string;
  place?: string;
}

/** A checked profile, ready to save: the two optional lines only when not empty. */
export interface CleanProfile {
  schoolName: string;
  department: string;
  fullName: string;
  grades: number[];
  subject: string;
  bookSeries: string;
  educationDept?: string;
  place?: string;
}

export type ProfileField =
  | 'schoolName'
  | 'department'
  | 'fullName'
  | 'educationDept'
  | 'place'
  | 'grades'
  | 'subject'
  | 'bookSeries';

export type ProfileRule = 'required' | 'max_length' | 'invalid_option';

const REQUIRED_MAX = 100;
const OPTIONAL_MAX: Record<'educationDept' | 'place', number> = { educationDept: 100, place: 50 };

const TEXT_MESSAGES = { required: 'Không được để trống.', max_length: 'Tối đa 100 ký tự.' };

/** The sentence the profile form shows under a field, by field and rule. */
export const PROFILE_FIELD_MESSAGES: Readonly<
  Record<ProfileField, Partial<Record<ProfileRule, string>>>
> = Object.freeze({
  schoolName: TEXT_MESSAGES,
  department: TEXT_MESSAGES,
  fullName: TEXT_MESSAGES,
  grades: { required: 'Chọn ít nhất một khối lớp.', invalid_option: 'Khối lớp không hợp lệ.' },
  subject: {
    required: 'Chọn môn học chính.',
    invalid_option: 'Môn học không có trong danh sách.',
  },
  bookSeries: {
    required: 'Chọn bộ sách mặc định.',
    invalid_option: 'Bộ sách không có trong danh sách.',
  },
  educationDept: { max_length: 'Tối đa 100 ký tự.' },
  place: { max_length: 'Tối đa 50 ký tự.' },
});

/** The form's sentence for one validation detail; empty for a pair outside the table. */
export function profileFieldMessage(detail: FieldDetail): string {
  const byRule = (PROFILE_FIELD_MESSAGES as Record<string, Record<string, string> | undefined>)[
    detail.field
  ];
  return byRule?.[detail.rule] ?? '';
}

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

export function validateProfile(input: ProfileInput): Result<CleanProfile> {
  const details: FieldDetail[] = [];
  const fail = (field: ProfileField, rule: ProfileRule) => details.push({ field, rule });

  const required = {
    schoolName: text(input.schoolName),
    department: text(input.department),
    fullName: text(input.fullName),
  };
  for (const field of ['schoolName', 'department', 'fullName'] as const) {
    const value = required[field];
    if (value === '') fail(field, 'required');
    else if (value.length > REQUIRED_MAX) fail(field, 'max_length');
  }

  const optional = { educationDept: text(input.educationDept), place: text(input.place) };
  for (const field of ['educationDept', 'place'] as const) {
    if (optional[field].length > OPTIONAL_MAX[field]) fail(field, 'max_length');
  }

  const grades: readonly unknown[] = Array.isArray(input.grades) ? input.grades : [];
  if (grades.length === 0) fail('grades', 'required');
  else if (!grades.every(isGrade)) fail('grades', 'invalid_option');

  if (input.subject === '') fail('subject', 'required');
  else if (!isSubject(input.subject)) fail('subject', 'invalid_option');
  if (input.bookSeries === '') fail('bookSeries', 'required');
  else if (!isBookSeries(input.bookSeries)) fail('bookSeries', 'invalid_option');

  if (details.length > 0) {
    return err(new AppError('VALIDATION_ERROR', 'hồ sơ không hợp lệ', details));
  }
  const clean: CleanProfile = {
    ...required,
    grades: [...new Set(grades as number[])].sort((a, b) => a - b),
    subject: input.subject,
    bookSeries: input.bookSeries,
  };
  if (optional.educationDept !== '') clean.educationDept = optional.educationDept;
  if (optional.place !== '') clean.place = optional.place;
  return ok(clean);
}
