import { memo, useId } from 'react';
import { BOOK_SERIES, subjectLabel } from '../core/education';
import { Input, Label, Select } from '../core/ui';
import { DURATIONS, EXAM_TYPES, examTypeLabel, type ExamSetup } from './structure';

export interface ExamSetupSectionProps {
  setup: ExamSetup;
  /** The teacher profile's grades, in the profile's order. */
  grades: readonly number[];
  locked: boolean;
  hasLessons: boolean;
  onPatch: (patch: Partial<Pick<ExamSetup, 'examType' | 'duration'>>) => void;
  /** A new grade or book series; the page asks first when the matrix holds counts. */
  onSource: (patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>>) => void;
}

/** "Thiết lập": exam type, duration, grade, book series and the profile's subject. */
export const ExamSetupSection = memo(function ExamSetupSection(props: ExamSetupSectionProps) {
  const { setup, grades, locked, hasLessons, onPatch, onSource } = props;
  const id = useId();
  // A draft may carry a grade the profile no longer lists; it still shows as it is.
  const gradeChoices =
    setup.grade === null || grades.includes(setup.grade) ? grades : [...grades, setup.grade];
  // So may a damaged draft's exam type or duration: shown as the documents print them.
  const knownType = EXAM_TYPES.some((t) => t.code === setup.examType);
  const knownDuration = DURATIONS.includes(setup.duration);
  return (
    <section className="kx-exam-section" aria-labelledby={`${id}-title`}>
      <h2 id={`${id}-title`} className="kx-exam-section__title">
        Thiết lập
      </h2>
      <div className="kx-exam-setup">
        <div>
          <Label htmlFor={`${id}-type`}>Loại bài kiểm tra</Label>
          <Select
            id={`${id}-type`}
            value={setup.examType}
            disabled={locked}
            onChange={(e) => onPatch({ examType: e.target.value })}
          >
            {!knownType && (
              <option value={setup.examType} disabled>
                {examTypeLabel(setup.examType)}
              </option>
            )}
            {EXAM_TYPES.map((t) => (
              <option key={t.code} value={t.code}>
                {t.label}
              </option>
            ))}
          </Select>
        </div>
        <div>
          <Label htmlFor={`${id}-duration`}>Thời gian</Label>
          <Select
            id={`${id}-duration`}
            value={String(setup.duration)}
            disabled={locked}
            onChange={(e) => onPatch({ duration: Number(e.target.value) })}
          >
            {!knownDuration && (
              <option value={String(setup.duration)} disabled>
                {setup.duration} phút
              </option>
            )}
            {DURATIONS.map((d) => (
              <option key={d} value={String(d)}>
                {d} phút
              </option>
            ))}
          </Select>
        </div>
        <div>
          <Label htmlFor={`${id}-grade`}>Lớp</Label>
          <Select
            id={`${id}-grade`}
            value={setup.grade === null ? '' : String(setup.grade)}
            disabled={locked}
            onChange={(e) => onSource({ grade: Number(e.target.value) })}
          >
            {setup.grade === null && <option value="" disabled />}
            {gradeChoices.map((g) => (
              <option key={g} value={String(g)}>
                Lớp {g}
              </option>
            ))}
          </Select>
        </div>
        <div>
          <Label htmlFor={`${id}-series`}>Bộ sách</Label>
          <Select
            id={`${id}-series`}
            value={setup.bookSeries}
            disabled={locked}
            onChange={(e) => onSource({ bookSeries: e.target.value })}
          >
            {!BOOK_SERIES.some((s) => s.code === setup.bookSeries) && (
              <option value={setup.bookSeries} disabled />
            )}
            {BOOK_SERIES.map((s) => (
              <option key={s.code} value={s.code}>
                {s.label}
              </option>
            ))}
          </Select>
        </div>
        <div>
          <Label htmlFor={`${id}-subject`}>Môn học</Label>
          <Input
            id={`${id}-subject`}
            value={subjectLabel(setup.subject)}
            readOnly
            title="Môn học lấy từ hồ sơ giáo viên"
          />
        </div>
      </div>
      {!hasLessons && <p className="kx-exam-warning">Chưa có dữ liệu cho môn/lớp này.</p>}
    </section>
  );
});
