// The configuration of the lesson-plan panel, the rule that decides whether a plan can be
// started, and the builder of the generation request. Plain data and pure functions.
import type { TeacherProfile } from '../account/teacher-profile';
import {
  chaptersFor,
  outcomesFor,
  type CatalogueChapter,
  type CatalogueLesson,
} from '../core/education/catalogue';
import { isBookSeries } from '../core/education/vocabularies';
import { AppError } from '../core/errors';
import { err, ok, type Result } from '../core/result';
import { ACTIVITY_KEYS, type ActivityKey, type CodeLabel, type LessonPlanRequest } from './records';
import {
  DEFAULT_METHODS,
  DIGITAL_COMPETENCIES,
  DIGITAL_TOOLS,
  TEACHING_METHODS,
  findByCode,
  pickByCodes,
} from './vocabulary';

export interface LessonPlanConfig {
  /** A book-series code, or empty. */
  bookSeries: string;
  grade: number | null;
  chapterId: string;
  lessonId: string;
  /** The number of periods as typed. */
  periodsInput: string;
  yccdCodes: string[];
  /** In the order in which they were ticked. */
  digitalCompetencies: string[];
  /** In the order in which they were ticked. */
  digitalTools: string[];
  methods: Record<ActivityKey, string>;
}

/** What of the teacher profile a lesson plan reads; the optional lines may be absent. */
export type LessonPlanProfile = Pick<
  TeacherProfile,
  'schoolName' | 'department' | 'fullName' | 'grades' | 'subject' | 'bookSeries'
> &
  Partial<Pick<TeacherProfile, 'educationDept' | 'place'>>;

/** The request as the builder gives it; the controller adds `issuedAt`. */
export type LessonPlanRequestDraft = Omit<LessonPlanRequest, 'issuedAt'>;

export function emptyLessonPlanConfig(): LessonPlanConfig {
  return {
    bookSeries: '',
    grade: null,
    chapterId: '',
    lessonId: '',
    periodsInput: '',
    yccdCodes: [],
    digitalCompetencies: [],
    digitalTools: [],
    methods: { ...DEFAULT_METHODS },
  };
}

export function hasCatalogueData(
  profile: LessonPlanProfile,
  grade: number | null,
  bookSeries: string,
): boolean {
  return (
    isBookSeries(bookSeries) &&
    grade !== null &&
    chaptersFor({ subject: profile.subject, grade, bookSeries }).length > 0
  );
}

export function defaultLessonPlanConfig(profile: LessonPlanProfile): LessonPlanConfig {
  const grades = profile.grades;
  const withData = grades.find((g) => hasCatalogueData(profile, g, profile.bookSeries));
  return {
    ...emptyLessonPlanConfig(),
    bookSeries: profile.bookSeries,
    grade: withData ?? grades[0] ?? null,
  };
}

export function parsePeriods(text: string): Result<number> {
  const trimmed = text.trim();
  if (trimmed === '') {
    return err(
      new AppError('VALIDATION_ERROR', 'thiếu số tiết', [{ field: 'periods', rule: 'required' }]),
    );
  }
  const value = /^[0-9]+$/.test(trimmed) ? Number(trimmed) : NaN;
  if (!(value >= 1 && value <= 10)) {
    return err(
      new AppError('VALIDATION_ERROR', 'số tiết ngoài khoảng', [
        { field: 'periods', rule: 'out_of_range' },
      ]),
    );
  }
  return ok(value);
}

export function configChapters(
  profile: LessonPlanProfile,
  config: LessonPlanConfig,
): CatalogueChapter[] {
  if (!isBookSeries(config.bookSeries) || config.grade === null) return [];
  return chaptersFor({
    subject: profile.subject,
    grade: config.grade,
    bookSeries: config.bookSeries,
  });
}

export function selectedLesson(
  profile: LessonPlanProfile,
  config: LessonPlanConfig,
): CatalogueLesson | undefined {
  const chapter = configChapters(profile, config).find((c) => c.id === config.chapterId);
  return chapter?.lessons.find((l) => l.id === config.lessonId);
}

/** The ticked outcomes that the catalogue still holds, in the catalogue's order. */
function tickedOutcomes(profile: LessonPlanProfile, grade: number, codes: readonly string[]) {
  const ticked = new Set(codes);
  return outcomesFor({ subject: profile.subject, grade }).filter((o) => ticked.has(o.code));
}

/** Why the plan cannot start yet, or null when it can. */
export function generateBlockReason(
  profile: LessonPlanProfile,
  config: LessonPlanConfig,
): string | null {
  if (!selectedLesson(profile, config)) return 'Chọn bài học để khởi tạo giáo án.';
  if (!parsePeriods(config.periodsInput).ok) return 'Sửa số tiết để khởi tạo giáo án.';
  if (config.yccdCodes.length === 0) return 'Chọn ít nhất một yêu cầu cần đạt.';
  // An old or damaged configuration may tick only codes the catalogue no longer has: the
  // request would hold no outcome, so the button says so instead of doing nothing.
  if (
    config.grade !== null &&
    tickedOutcomes(profile, config.grade, config.yccdCodes).length === 0
  ) {
    return 'Yêu cầu cần đạt đã chọn không còn trong chương trình — chọn lại để khởi tạo giáo án.';
  }
  return null;
}

export function buildLessonPlanRequest(
  profile: LessonPlanProfile,
  config: LessonPlanConfig,
): LessonPlanRequestDraft | undefined {
  const lesson = selectedLesson(profile, config);
  const periods = parsePeriods(config.periodsInput);
  if (!lesson || !periods.ok || config.grade === null || !isBookSeries(config.bookSeries)) {
    return undefined;
  }
  const yccd = tickedOutcomes(profile, config.grade, config.yccdCodes).map((o) => ({
    code: o.code,
    text: o.text,
    cognitiveLevel: o.cognitiveLevel,
  }));
  if (yccd.length === 0) return undefined;

  const fallback = TEACHING_METHODS[0];
  const methods = {} as Record<ActivityKey, CodeLabel>;
  for (const key of ACTIVITY_KEYS) {
    const method = findByCode(TEACHING_METHODS, config.methods[key]) ?? fallback;
    methods[key] = { code: method.code, label: method.label };
  }
  return {
    profile: {
      schoolName: profile.schoolName,
      department: profile.department,
      fullName: profile.fullName,
      educationDept: profile.educationDept ?? '',
      place: profile.place ?? '',
    },
    subject: profile.subject,
    grade: config.grade,
    bookSeries: config.bookSeries,
    lesson,
    periods: periods.value,
    yccd,
    digitalCompetencies: pickByCodes(DIGITAL_COMPETENCIES, config.digitalCompetencies),
    digitalTools: pickByCodes(DIGITAL_TOOLS, config.digitalTools),
    methods,
  };
}
