// The lesson-plan request handed to the generator and the two content records it returns.
import type { CatalogueLesson, LearningOutcome } from '../core/education/catalogue';
import type { RichDoc } from '../richdoc/model';

export type ActivityKey = 'mo_dau' | 'hinh_thanh' | 'luyen_tap' | 'van_dung';

/** Activities in the order of generation, preview and Word document. */
export const ACTIVITY_KEYS: readonly ActivityKey[] = Object.freeze([
  'mo_dau',
  'hinh_thanh',
  'luyen_tap',
  'van_dung',
]);

export type StepKey = 'chuyen_giao' | 'thuc_hien' | 'bao_cao' | 'ket_luan';

/** Organisation steps of an activity, in their fixed order. */
export const STEP_KEYS: readonly StepKey[] = Object.freeze([
  'chuyen_giao',
  'thuc_hien',
  'bao_cao',
  'ket_luan',
]);

export interface CodeLabel {
  code: string;
  label: string;
}

/** The teacher's identity lines, copied from the profile when generation starts. */
export interface LessonPlanProfileLines {
  schoolName: string;
  department: string;
  fullName: string;
  educationDept: string;
  place: string;
}

export interface LessonPlanRequest {
  profile: LessonPlanProfileLines;
  subject: string;
  grade: number;
  bookSeries: string;
  lesson: CatalogueLesson;
  periods: number;
  yccd: LearningOutcome[];
  digitalCompetencies: CodeLabel[];
  digitalTools: CodeLabel[];
  methods: Record<ActivityKey, CodeLabel>;
  /** ISO 8601 UTC time generation started; added by the generation controller. */
  issuedAt?: string;
}

export interface LessonPlanOverview {
  competencies: RichDoc;
  qualities: RichDoc;
  equipment: RichDoc;
}

export interface ActivityStep {
  /** A step key; stored drafts may carry others, which readers label with the key itself. */
  key: StepKey | string;
  gv_hs: RichDoc;
  du_kien: RichDoc;
}

export interface LessonPlanActivity {
  muc_tieu: RichDoc;
  noi_dung: RichDoc;
  san_pham: RichDoc;
  steps: ActivityStep[];
}
