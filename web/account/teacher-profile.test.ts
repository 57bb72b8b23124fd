import { describe, expect, it } from 'vitest';
import type { AppError } from '../core/errors';
import {
  PROFILE_FIELD_MESSAGES,
  profileFieldMessage,
  validateProfile,
  type ProfileInput,
} from './teacher-profile';

const INPUT: ProfileInput = {
  schoolName: '  THPT Chu Văn An ',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [12, 10, 12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  educationDept: ' Sở GD&ĐT Hà Nội ',
  place: '',
};

function failure(over: Partial<ProfileInput>): AppError {
  const r = validateProfile({ ...INPUT, ...over });
  if (r.ok) throw new Error('expected a failure');
  return r.error;
}

/** The message the form would show for each detail, field by field. */
const messages = (over: Partial<ProfileInput>) =>
  Object.fromEntries(failure(over).details.map((d) => [d.field, profileFieldMessage(d)]));

describe('validateProfile', () => {
  it('cleans a valid input: trimmed texts, grades without repeats in ascending order, empty optional lines left out', () => {
    const r = validateProfile(INPUT);
    expect(r).toEqual({
      ok: true,
      value: {
        schoolName: 'THPT Chu Văn An',
        department: 'Tổ Toán – Tin',
        fullName: 'Nguyễn Thị Lan',
        grades: [10, 12],
        subject: 'Toan',
        bookSeries: 'KNTT',
        educationDept: 'Sở GD&ĐT Hà Nội',
      },
    });
    expect(Object.keys(r.ok && r.value)).toEqual([
      'schoolName',
      'department',
      'fullName',
      'grades',
      'subject',
      'bookSeries',
      'educationDept',
    ]);
  });

  const x = (n: number) => 'x'.repeat(n);
  it.each<[string, Partial<ProfileInput>, Record<string, string>]>([
    [
      'empty and blank required texts',
      { schoolName: '', department: '   ', fullName: '\u00a0' },
      {
        schoolName: 'Không được để trống.',
        department: 'Không được để trống.',
        fullName: 'Không được để trống.',
      },
    ],
    [
      '101 characters after trimming',
      { schoolName: ` ${x(101)} `, department: x(101), fullName: x(101) },
      {
        schoolName: 'Tối đa 100 ký tự.',
        department: 'Tối đa 100 ký tự.',
        fullName: 'Tối đa 100 ký tự.',
      },
    ],
    [
      'optional lines over their limits',
      { educationDept: x(101), place: x(51) },
      { educationDept: 'Tối đa 100 ký tự.', place: 'Tối đa 50 ký tự.' },
    ],
    [
      'nothing chosen',
      { grades: [], subject: '', bookSeries: '' },
      {
        grades: 'Chọn ít nhất một khối lớp.',
        subject: 'Chọn môn học chính.',
        bookSeries: 'Chọn bộ sách mặc định.',
      },
    ],
    [
      'choices outside the lists',
      { grades: [10, 9], subject: 'toan', bookSeries: 'cd' },
      {
        grades: 'Khối lớp không hợp lệ.',
        subject: 'Môn học không có trong danh sách.',
        bookSeries: 'Bộ sách không có trong danh sách.',
      },
    ],
    [
      'a grade given as text',
      { grades: ['10' as unknown as number] },
      { grades: 'Khối lớp không hợp lệ.' },
    ],
  ])('%s', (_name, over, expected) => {
    expect(messages(over)).toEqual(expected);
    const error = failure(over);
    expect(error.code).toBe('VALIDATION_ERROR');
    expect(error.message).toBe('hồ sơ không hợp lệ');
  });

  it('accepts exactly the limits (UTF-16 code units of the trimmed text)', () => {
    // "ệ" precomposed is one code unit: 100 of them pass.
    expect(validateProfile({ ...INPUT, schoolName: ` ${'ệ'.repeat(100)} `, place: x(50) }).ok).toBe(
      true,
    );
  });

  it('lists at most one detail per field, in the fixed field order', () => {
    const error = failure({
      bookSeries: 'X',
      subject: '',
      grades: [],
      place: x(51),
      educationDept: x(101),
      fullName: '',
      department: x(101),
      schoolName: '',
    });
    expect(error.details).toEqual([
      { field: 'schoolName', rule: 'required' },
      { field: 'department', rule: 'max_length' },
      { field: 'fullName', rule: 'required' },
      { field: 'educationDept', rule: 'max_length' },
      { field: 'place', rule: 'max_length' },
      { field: 'grades', rule: 'required' },
      { field: 'subject', rule: 'required' },
      { field: 'bookSeries', rule: 'invalid_option' },
    ]);
  });

  it('has a message for every rule a field can fail, and none for the others', () => {
    expect(profileFieldMessage({ field: 'place', rule: 'required' })).toBe('');
    expect(profileFieldMessage({ field: 'nope', rule: 'required' })).toBe('');
    expect(Object.keys(PROFILE_FIELD_MESSAGES)).toHaveLength(8);
  });
});
