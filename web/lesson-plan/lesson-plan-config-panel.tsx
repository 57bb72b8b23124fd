// The left panel where the teacher chooses the lesson and the options of the plan. Selects
// cascade: a new grade, series or chapter clears the lesson and what came with it.
import { RotateCcw, SlidersHorizontal, Wand2 } from 'lucide-react';
import { outcomesFor, type LearningOutcome } from '../core/education/catalogue';
import { BOOK_SERIES, subjectLabel } from '../core/education/vocabularies';
import { Button, FieldError, Input, Label, Select, ToggleChip } from '../core/ui';
import {
  configChapters,
  generateBlockReason,
  hasCatalogueData,
  parsePeriods,
  selectedLesson,
  type LessonPlanConfig,
  type LessonPlanProfile,
} from './config';
import { ConfigSection } from './config-section';
import { MARGIN_LABEL } from './lesson-plan-header';
import {
  DIGITAL_COMPETENCIES,
  DIGITAL_TOOLS,
  LESSON_ACTIVITIES,
  TEACHING_METHODS,
  codeLabel,
} from './vocabulary';

export const PERIODS_MESSAGE = 'Số tiết phải là số nguyên từ 1 đến 10.';
export const NO_DATA_WARNING = 'Chưa có dữ liệu cho môn/lớp này.';

/** What depends on the grade, the series and the chapter. */
export const LESSON_RESET: Readonly<Partial<LessonPlanConfig>> = Object.freeze({
  chapterId: '',
  lessonId: '',
  yccdCodes: [],
  periodsInput: '',
});

/** The list without the code when it holds it, else with the code at the end. */
export function toggleCode(codes: readonly string[], code: string): string[] {
  return codes.includes(code) ? codes.filter((c) => c !== code) : [...codes, code];
}

/** The outcomes of the chosen lesson, in catalogue order. */
export function lessonOutcomes(
  profile: LessonPlanProfile,
  config: LessonPlanConfig,
): readonly LearningOutcome[] {
  const lesson = selectedLesson(profile, config);
  if (!lesson || config.grade === null) return [];
  const codes = new Set(lesson.yccdCodes);
  return outcomesFor({ subject: profile.subject, grade: config.grade }).filter((o) =>
    codes.has(o.code),
  );
}

export interface LessonPlanConfigPanelProps {
  profile: LessonPlanProfile;
  config: LessonPlanConfig;
  locked: boolean;
  /** Some part is being written. */
  busy: boolean;
  onChange: (patch: Partial<LessonPlanConfig>) => void;
  onGenerate: () => void;
  onRestart: () => void;
}

export function LessonPlanConfigPanel({
  profile,
  config,
  locked,
  busy,
  onChange,
  onGenerate,
  onRestart,
}: LessonPlanConfigPanelProps) {
  const chapters = configChapters(profile, config);
  const chapter = chapters.find((c) => c.id === config.chapterId);
  const lesson = selectedLesson(profile, config);
  const outcomes = lessonOutcomes(profile, config);
  const noData = !hasCatalogueData(profile, config.grade, config.bookSeries);
  const periodsMessage = lesson && !parsePeriods(config.periodsInput).ok ? PERIODS_MESSAGE : null;
  const blockReason = generateBlockReason(profile, config);
  const ticked = outcomes.filter((o) => config.yccdCodes.includes(o.code)).length;
  const gradeKnown = config.grade !== null && profile.grades.includes(config.grade);
  const seriesKnown = BOOK_SERIES.some((s) => s.code === config.bookSeries);

  return (
    <div className="kx-lp-panel">
      <div className="kx-lp-panel__scroll">
        <div className="kx-lp-panel__head">
          <SlidersHorizontal aria-hidden="true" className="kx-lp-panel__icon" />
          <h2 className="kx-lp-panel__title">Cấu hình bài dạy</h2>
          <span className="kx-lp-badge">CV 5512</span>
          {locked && (
            <Button
              variant="ghost"
              size="icon"
              className="kx-lp-panel__restart"
              aria-label="Soạn lại từ đầu"
              title="Soạn lại từ đầu"
              disabled={busy}
              onClick={onRestart}
            >
              <RotateCcw aria-hidden="true" />
            </Button>
          )}
        </div>
        {locked && <p className="kx-lp-panel__note">Cấu hình đã khóa theo giáo án đang soạn.</p>}

        <ConfigSection
          title="1. Thông tin bài dạy"
          item={
            <Button variant="ghost" size="sm" className="kx-lp-text-btn" disabled title="Sắp có">
              Nhập từ PPCT
            </Button>
          }
        >
          <div className="kx-lp-row">
            <div>
              <Label htmlFor="lp-grade">Lớp</Label>
              <Select
                id="lp-grade"
                value={gradeKnown ? String(config.grade) : ''}
                disabled={locked}
                onChange={(e) => onChange({ grade: Number(e.target.value), ...LESSON_RESET })}
              >
                {!gradeKnown && <option value="" disabled hidden />}
                {profile.grades.map((g) => (
                  <option key={g} value={String(g)}>
                    Lớp {g}
                  </option>
                ))}
              </Select>
            </div>
            <div>
              <Label htmlFor="lp-subject">Môn học</Label>
              <Input
                id="lp-subject"
                readOnly
                value={subjectLabel(profile.subject)}
                title="Môn học lấy từ hồ sơ giáo viên"
              />
            </div>
          </div>
          <div>
            <Label htmlFor="lp-book">Bộ sách</Label>
            <Select
              id="lp-book"
              value={seriesKnown ? config.bookSeries : ''}
              disabled={locked}
              onChange={(e) => onChange({ bookSeries: e.target.value, ...LESSON_RESET })}
            >
              {!seriesKnown && <option value="" disabled hidden />}
              {BOOK_SERIES.map((s) => (
                <option key={s.code} value={s.code}>
                  {s.label}
                </option>
              ))}
            </Select>
          </div>
          {noData && <p className="kx-lp-warning">{NO_DATA_WARNING}</p>}
          <div>
            <Label htmlFor="lp-chapter">Chương</Label>
            <Select
              id="lp-chapter"
              value={config.chapterId}
              disabled={locked || noData}
              onChange={(e) => onChange({ ...LESSON_RESET, chapterId: e.target.value })}
            >
              <option value="">— Chọn chương —</option>
              {chapters.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.title}
                </option>
              ))}
            </Select>
          </div>
          <div className="kx-lp-row kx-lp-row--periods">
            <div>
              <Label htmlFor="lp-lesson">Bài học</Label>
              <Select
                id="lp-lesson"
                value={config.lessonId}
                disabled={locked || !chapter}
                onChange={(e) => {
                  const next = chapter?.lessons.find((l) => l.id === e.target.value);
                  onChange({
                    lessonId: e.target.value,
                    periodsInput: next ? String(next.periods) : '',
                    yccdCodes: next ? [...next.yccdCodes] : [],
                  });
                }}
              >
                <option value="">— Chọn bài —</option>
                {chapter?.lessons.map((l) => (
                  <option key={l.id} value={l.id}>
                    {l.title}
                  </option>
                ))}
              </Select>
            </div>
            <div>
              <Label htmlFor="lp-periods">Số tiết</Label>
              <Input
                id="lp-periods"
                inputMode="numeric"
                value={config.periodsInput}
                disabled={locked || !lesson}
                aria-invalid={periodsMessage ? true : undefined}
                aria-describedby={periodsMessage ? 'lp-periods-error' : undefined}
                onChange={(e) => onChange({ periodsInput: e.target.value })}
              />
            </div>
          </div>
          <FieldError id="lp-periods-error">{periodsMessage}</FieldError>
        </ConfigSection>

        <ConfigSection
          title="2. Yêu cầu cần đạt (GDPT 2018)"
          item={lesson && <span className="kx-lp-count">{ticked} đã chọn</span>}
        >
          {!lesson ? (
            <p className="kx-lp-muted">Chọn bài học để xem yêu cầu cần đạt.</p>
          ) : (
            <div role="group" aria-label="Yêu cầu cần đạt" className="kx-lp-outcomes">
              <p className="kx-lp-muted">
                Lấy nguyên văn theo chương trình. Bỏ tick nếu chỉ soạn một phần bài.
              </p>
              {outcomes.map((o) => {
                const checked = config.yccdCodes.includes(o.code);
                return (
                  <label
                    key={o.code}
                    className="kx-lp-outcome"
                    data-checked={checked ? 'true' : 'false'}
                    data-locked={locked ? 'true' : 'false'}
                  >
                    <input
                      type="checkbox"
                      checked={checked}
                      disabled={locked}
                      onChange={() => onChange({ yccdCodes: toggleCode(config.yccdCodes, o.code) })}
                    />
                    <span className="kx-lp-outcome__body">
                      <span>{o.text}</span>
                      <span className="kx-lp-outcome__code" aria-hidden="true">
                        {o.code}
                      </span>
                    </span>
                  </label>
                );
              })}
            </div>
          )}
        </ConfigSection>

        <ConfigSection title="3. Năng lực số & AI (CV 5588)">
          <p className="kx-lp-muted">Tích hợp khung năng lực số theo CV 5588/BGDĐT.</p>
          <fieldset className="kx-lp-chips" disabled={locked}>
            <legend>Năng lực số (minh họa)</legend>
            <div className="kx-lp-chips__list">
              {DIGITAL_COMPETENCIES.map((c) => (
                <ToggleChip
                  key={c.code}
                  type="checkbox"
                  id={`lp-dc-${c.code}`}
                  name="digitalCompetencies"
                  value={c.code}
                  label={codeLabel(c)}
                  checked={config.digitalCompetencies.includes(c.code)}
                  onChange={() =>
                    onChange({
                      digitalCompetencies: toggleCode(config.digitalCompetencies, c.code),
                    })
                  }
                />
              ))}
            </div>
          </fieldset>
          <fieldset className="kx-lp-chips" disabled={locked}>
            <legend>Công cụ sử dụng trong tiết học</legend>
            <div className="kx-lp-chips__list">
              {DIGITAL_TOOLS.map((t) => (
                <ToggleChip
                  key={t.code}
                  type="checkbox"
                  id={`lp-tool-${t.code}`}
                  name="digitalTools"
                  value={t.code}
                  label={t.label}
                  checked={config.digitalTools.includes(t.code)}
                  onChange={() =>
                    onChange({ digitalTools: toggleCode(config.digitalTools, t.code) })
                  }
                />
              ))}
            </div>
          </fieldset>
        </ConfigSection>

        <ConfigSection title="4. Phương pháp & thiết bị">
          {LESSON_ACTIVITIES.map((a) => {
            const id = `lp-method-${a.key}`;
            const known = TEACHING_METHODS.some((m) => m.code === config.methods[a.key]);
            return (
              <div key={a.key}>
                <Label htmlFor={id}>Phương pháp: {a.short}</Label>
                <Select
                  id={id}
                  value={known ? config.methods[a.key] : ''}
                  disabled={locked}
                  onChange={(e) =>
                    onChange({ methods: { ...config.methods, [a.key]: e.target.value } })
                  }
                >
                  {!known && <option value="" disabled hidden />}
                  {TEACHING_METHODS.map((m) => (
                    <option key={m.code} value={m.code}>
                      {m.label}
                    </option>
                  ))}
                </Select>
              </div>
            );
          })}
        </ConfigSection>
      </div>

      {!locked && (
        <div className="kx-lp-panel__foot">
          <Button
            size="lg"
            className="kx-lp-generate"
            disabled={blockReason !== null}
            aria-describedby={blockReason !== null ? 'lp-generate-hint' : undefined}
            onClick={onGenerate}
          >
            <Wand2 aria-hidden="true" />
            Khởi tạo Kế hoạch bài dạy
          </Button>
          {blockReason !== null && (
            <p id="lp-generate-hint" className="kx-lp-hint">
              {blockReason}
            </p>
          )}
          <p className="kx-lp-margins">{MARGIN_LABEL}</p>
        </div>
      )}
    </div>
  );
}
