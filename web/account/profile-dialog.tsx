// The teacher profile in one dialog: "setup" the first time (it cannot be dismissed while the
// account has no profile) and "edit" from the sidebar's card.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { BOOK_SERIES, GRADES, SUBJECTS } from '../core/education/vocabularies';
import { messageFor } from '../core/errors';
import type { Result } from '../core/result';
import { Button, FieldError, Input, Label, Modal, Select, ToggleChip } from '../core/ui';
import { failureMessage } from './form-runner';
import {
  profileFieldMessage,
  validateProfile,
  type CleanProfile,
  type ProfileField,
  type TeacherProfile,
} from './teacher-profile';
import './account.css';

export interface ProfileDialogProps {
  open: boolean;
  mode: 'setup' | 'edit';
  initial: TeacherProfile | null;
  suggestedName?: string;
  onSubmit: (profile: CleanProfile) => Promise<Result<TeacherProfile>>;
  onSaved: (profile: TeacherProfile) => void;
  onCancel: () => void;
  onDirtyChange: (dirty: boolean) => void;
  /** Shown below the form in edit mode. */
  footer?: ReactNode;
}

const SETUP = {
  title: 'Thiết lập hồ sơ giáo viên',
  description:
    'Chỉ cần làm một lần. Ứng dụng sẽ tự lọc đúng môn và bộ sách của thầy cô ở các lần sau.',
};
const EDIT = {
  title: 'Sửa hồ sơ giáo viên',
  description: 'Thay đổi được áp dụng cho các tài liệu tạo từ bây giờ.',
};

export function ProfileDialog(props: ProfileDialogProps) {
  const { open, mode, onCancel } = props;
  const texts = mode === 'setup' ? SETUP : EDIT;
  return (
    <Modal
      open={open}
      title={texts.title}
      description={texts.description}
      dismissible={mode === 'edit'}
      onDismiss={onCancel}
    >
      {/* The form exists only while the dialog is open: each opening starts afresh. */}
      <ProfileForm {...props} />
    </Modal>
  );
}

interface FormValues {
  fullName: string;
  schoolName: string;
  department: string;
  educationDept: string;
  place: string;
  grades: number[];
  subject: string;
  bookSeries: string;
}

type TextField = 'fullName' | 'schoolName' | 'department' | 'educationDept' | 'place';

function startingValues(initial: TeacherProfile | null, suggestedName?: string): FormValues {
  if (!initial) {
    return {
      fullName: suggestedName ?? '',
      schoolName: '',
      department: '',
      educationDept: '',
      place: '',
      grades: [],
      subject: '',
      bookSeries: '',
    };
  }
  return {
    fullName: initial.fullName,
    schoolName: initial.schoolName,
    department: initial.department,
    educationDept: initial.educationDept ?? '',
    place: initial.place ?? '',
    grades: [...initial.grades],
    subject: initial.subject,
    bookSeries: initial.bookSeries,
  };
}

function sameValues(a: FormValues, b: FormValues): boolean {
  return (Object.keys(a) as Array<keyof FormValues>).every((k) =>
    k === 'grades'
      ? a.grades.length === b.grades.length && a.grades.every((g, i) => g === b.grades[i])
      : a[k] === b[k],
  );
}

function ProfileForm({
  mode,
  initial,
  suggestedName,
  onSubmit,
  onSaved,
  onCancel,
  onDirtyChange,
  footer,
}: ProfileDialogProps) {
  const [start] = useState(() => startingValues(initial, suggestedName));
  const [values, setValues] = useState(start);
  const [errors, setErrors] = useState<Partial<Record<ProfileField, string>>>({});
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const dirty = !sameValues(values, start);

  const report = useRef(onDirtyChange);
  report.current = onDirtyChange;
  useEffect(() => {
    report.current(dirty);
  }, [dirty]);
  // Gone with the form: nothing of it is left unsaved.
  useEffect(() => () => report.current(false), []);

  const change = <K extends keyof FormValues>(field: K, value: FormValues[K]) => {
    setValues((v) => ({ ...v, [field]: value }));
    const cleared = field === 'grades' ? 'grades' : (field as ProfileField);
    setErrors((e) => (e[cleared] === undefined ? e : { ...e, [cleared]: undefined }));
  };

  const toggleGrade = (grade: number) =>
    change(
      'grades',
      values.grades.includes(grade)
        ? values.grades.filter((g) => g !== grade)
        : [...values.grades, grade],
    );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (savingNow.current) return;
    setSaveFailure(null);
    const checked = validateProfile(values);
    if (!checked.ok) {
      const found: Partial<Record<ProfileField, string>> = {};
      for (const detail of checked.error.details) {
        found[detail.field as ProfileField] = profileFieldMessage(detail);
      }
      setErrors(found);
      return;
    }
    savingNow.current = true;
    setSaving(true);
    let result: Result<TeacherProfile> | null = null;
    let thrown: unknown = null;
    try {
      result = await onSubmit(checked.value);
    } catch (failure) {
      thrown = failure;
    }
    savingNow.current = false;
    setSaving(false);
    if (result?.ok) onSaved(result.value);
    else setSaveFailure(result ? messageFor(result.error) : failureMessage(thrown));
  };

  const textField = (field: TextField, label: string, placeholder: string) => {
    const id = `profile-${field}`;
    const error = errors[field];
    return (
      <div className="kx-profile__field">
        <Label htmlFor={id}>{label}</Label>
        <Input
          id={id}
          autoComplete="off"
          placeholder={placeholder}
          value={values[field]}
          onChange={(e) => change(field, e.target.value)}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `${id}-error` : undefined}
        />
        <FieldError id={`${id}-error`}>{error}</FieldError>
      </div>
    );
  };

  return (
    <form className="kx-profile" noValidate onSubmit={(e) => void submit(e)}>
      {textField('fullName', 'Họ và tên', 'Ví dụ: Nguyễn Thị Lan')}
      <fieldset className="kx-profile__group">
        <legend>Thông tin in trên giáo án</legend>
        {textField('schoolName', 'Trường', 'Ví dụ: THPT Chu Văn An')}
        {textField('department', 'Tổ chuyên môn', 'Ví dụ: Tổ Toán – Tin')}
        <div className="kx-profile__pair">
          {textField('educationDept', 'Sở GD&ĐT (không bắt buộc)', 'Ví dụ: Hà Nội')}
          {textField('place', 'Địa danh (không bắt buộc)', 'Ví dụ: Hà Nội')}
        </div>
      </fieldset>
      <fieldset className="kx-profile__group">
        <legend>Khối lớp dạy</legend>
        <div className="kx-profile__chips">
          {GRADES.map((grade) => (
            <ToggleChip
              key={grade}
              type="checkbox"
              id={`profile-grade-${grade}`}
              label={`Lớp ${grade}`}
              checked={values.grades.includes(grade)}
              onChange={() => toggleGrade(grade)}
              invalid={errors.grades !== undefined}
            />
          ))}
        </div>
        <FieldError id="profile-grades-error">{errors.grades}</FieldError>
      </fieldset>
      <div className="kx-profile__field">
        <Label htmlFor="profile-subject">Môn học chính</Label>
        <Select
          id="profile-subject"
          value={values.subject}
          onChange={(e) => change('subject', e.target.value)}
          aria-invalid={errors.subject ? true : undefined}
          aria-describedby={errors.subject ? 'profile-subject-error' : undefined}
        >
          <option value="">— Chọn môn —</option>
          {SUBJECTS.map((s) => (
            <option key={s.code} value={s.code}>
              {s.label}
            </option>
          ))}
        </Select>
        <FieldError id="profile-subject-error">{errors.subject}</FieldError>
      </div>
      <fieldset className="kx-profile__group">
        <legend>Bộ sách mặc định</legend>
        <div className="kx-profile__chips">
          {BOOK_SERIES.map((series) => (
            <ToggleChip
              key={series.code}
              type="radio"
              name="profile-book"
              id={`profile-book-${series.code}`}
              value={series.code}
              label={series.label}
              checked={values.bookSeries === series.code}
              onChange={() => change('bookSeries', series.code)}
              invalid={errors.bookSeries !== undefined}
            />
          ))}
        </div>
        <FieldError id="profile-book-error">{errors.bookSeries}</FieldError>
      </fieldset>
      {saveFailure && (
        <p className="kx-auth-alert kx-auth-alert--danger" role="alert">
          {saveFailure}
        </p>
      )}
      <div className="kx-dialog__actions kx-profile__actions">
        {mode === 'edit' && (
          <Button variant="secondary" onClick={onCancel} disabled={saving}>
            Hủy
          </Button>
        )}
        <Button type="submit" disabled={saving} aria-busy={saving || undefined}>
          {saving ? 'Đang lưu…' : 'Lưu hồ sơ'}
        </Button>
      </div>
      {mode === 'edit' && footer}
    </form>
  );
}
