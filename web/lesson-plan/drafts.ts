// Lesson-plan drafts: the stored record, the check the repository applies to each entry, and
// the repair every draft goes through before it is opened. Stored data is never trusted: it
// may come from an older version, a damaged file or a hand edit.
import { createDraftRepository, type DraftRepository } from '../core/drafts/draft-repository';
import { isGrade } from '../core/education/vocabularies';
import type { Logger } from '../core/logger';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import type { RichDoc } from '../richdoc/model';
import { sanitizeDoc } from '../richdoc/sanitize';
import { emptyLessonPlanConfig, type LessonPlanConfig } from './config';
import {
  ACTIVITY_KEYS,
  type ActivityKey,
  type ActivityStep,
  type CodeLabel,
  type LessonPlanActivity,
  type LessonPlanOverview,
  type LessonPlanRequest,
} from './records';
import { TEACHING_METHODS } from './vocabulary';

export const LESSON_PLAN_DRAFTS_KEY = 'lessonPlanDrafts';

export interface StoredActivity {
  content: LessonPlanActivity | null;
  variant: number;
  edited: boolean;
}

export interface LessonPlanDraft {
  id: string;
  /** "Giáo án " and the lesson title. */
  title: string;
  createdAt: string;
  updatedAt: string;
  config: LessonPlanConfig;
  request: LessonPlanRequest;
  overview: LessonPlanOverview | null;
  activities: Record<ActivityKey, StoredActivity>;
}

/** The members that hold the plan's text: what a listing leaves out. */
const LESSON_PLAN_BULKY = ['overview', 'activities'] as const;
export type LessonPlanSummary = Omit<LessonPlanDraft, (typeof LESSON_PLAN_BULKY)[number]>;

export type LessonPlanDraftRepository = DraftRepository<LessonPlanDraft, LessonPlanSummary>;

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * Whether a stored entry is a draft at all; the inner shapes are repaired on opening. Only the
 * kind of `activities` is looked at, so a summary passes exactly when its draft does.
 */
export function isLessonPlanDraft(entry: unknown): entry is LessonPlanDraft {
  if (!isRecord(entry)) return false;
  const { id, title, createdAt, updatedAt, config, request, activities } = entry;
  return (
    [id, title, createdAt, updatedAt].every((t) => typeof t === 'string') &&
    isRecord(config) &&
    isRecord(request) &&
    isRecord(request.lesson) &&
    isRecord(activities)
  );
}

export function createLessonPlanDraftRepository(
  storage: StorageAdapter,
  logger: Logger,
): LessonPlanDraftRepository {
  return createDraftRepository<LessonPlanDraft, (typeof LESSON_PLAN_BULKY)[number]>({
    storage,
    key: LESSON_PLAN_DRAFTS_KEY,
    isValid: isLessonPlanDraft,
    bulky: LESSON_PLAN_BULKY,
    logger,
    event: 'draft',
  });
}

// ---- Repair ------------------------------------------------------------------------------

const text = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);
const texts = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
const count = (v: unknown, fallback: number): number =>
  typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : fallback;

/** The stored configuration over the empty one, each field taken only with its own type. */
export function repairConfig(stored: unknown): LessonPlanConfig {
  const c = isRecord(stored) ? stored : {};
  const base = emptyLessonPlanConfig();
  const methods = isRecord(c.methods) ? c.methods : {};
  for (const key of ACTIVITY_KEYS) {
    if (typeof methods[key] === 'string') base.methods[key] = methods[key];
  }
  return {
    bookSeries: text(c.bookSeries),
    grade: isGrade(c.grade) ? c.grade : null,
    chapterId: text(c.chapterId),
    lessonId: text(c.lessonId),
    periodsInput: text(c.periodsInput),
    yccdCodes: texts(c.yccdCodes),
    digitalCompetencies: texts(c.digitalCompetencies),
    digitalTools: texts(c.digitalTools),
    methods: base.methods,
  };
}

const codeLabels = (v: unknown): CodeLabel[] =>
  Array.isArray(v)
    ? v
        .filter(isRecord)
        .filter((e) => typeof e.code === 'string' && typeof e.label === 'string')
        .map((e) => ({ code: e.code as string, label: e.label as string }))
    : [];

/**
 * The stored request with every field of its own type. The preview, the Word document and
 * a regeneration all read it, so nothing in it may be of the wrong kind.
 */
export function repairRequest(stored: unknown, updatedAt: string): LessonPlanRequest {
  const r = isRecord(stored) ? stored : {};
  const p = isRecord(r.profile) ? r.profile : {};
  const l = isRecord(r.lesson) ? r.lesson : {};
  const m = isRecord(r.methods) ? r.methods : {};
  const fallback = TEACHING_METHODS[0];
  const methods = {} as Record<ActivityKey, CodeLabel>;
  for (const key of ACTIVITY_KEYS) {
    const [entry] = codeLabels([m[key]]);
    methods[key] = entry ?? { code: fallback.code, label: fallback.label };
  }
  const yccd = Array.isArray(r.yccd)
    ? r.yccd
        .filter(isRecord)
        .filter((o) => typeof o.code === 'string' && typeof o.text === 'string')
        .map((o) => ({
          code: o.code as string,
          text: o.text as string,
          cognitiveLevel:
            (['biet', 'hieu', 'van_dung'] as const).find((level) => level === o.cognitiveLevel) ??
            'biet',
        }))
    : [];
  const periods = typeof r.periods === 'number' && Number.isInteger(r.periods) ? r.periods : 0;
  return {
    profile: {
      schoolName: text(p.schoolName),
      department: text(p.department),
      fullName: text(p.fullName),
      educationDept: text(p.educationDept),
      place: text(p.place),
    },
    subject: text(r.subject),
    grade: typeof r.grade === 'number' && Number.isFinite(r.grade) ? r.grade : 0,
    bookSeries: text(r.bookSeries),
    lesson: {
      id: text(l.id),
      title: text(l.title),
      periods: count(l.periods, 0),
      yccdCodes: texts(l.yccdCodes),
      bookSeries: text(l.bookSeries),
    },
    periods,
    yccd,
    digitalCompetencies: codeLabels(r.digitalCompetencies),
    digitalTools: codeLabels(r.digitalTools),
    methods,
    // A draft without a start time is dated by its last save.
    issuedAt: text(r.issuedAt) || updatedAt,
  };
}

/** A rich field as stored: only an object of type "doc" counts, and it is sanitised. */
function richField(v: unknown): RichDoc | null {
  return isRecord(v) && v.type === 'doc' ? sanitizeDoc(v) : null;
}

/** The stored overview, or null when any of its three fields is missing or damaged. */
export function repairOverview(stored: unknown): LessonPlanOverview | null {
  if (!isRecord(stored)) return null;
  const competencies = richField(stored.competencies);
  const qualities = richField(stored.qualities);
  const equipment = richField(stored.equipment);
  if (!competencies || !qualities || !equipment) return null;
  return { competencies, qualities, equipment };
}

/** The stored activity, or null when a field is damaged; steps that are unusable are dropped. */
export function repairActivity(stored: unknown): LessonPlanActivity | null {
  if (!isRecord(stored) || !Array.isArray(stored.steps)) return null;
  const muc_tieu = richField(stored.muc_tieu);
  const noi_dung = richField(stored.noi_dung);
  const san_pham = richField(stored.san_pham);
  if (!muc_tieu || !noi_dung || !san_pham) return null;
  const steps: ActivityStep[] = [];
  for (const step of stored.steps) {
    if (!isRecord(step) || typeof step.key !== 'string') continue;
    const gv_hs = richField(step.gv_hs);
    const du_kien = richField(step.du_kien);
    if (gv_hs && du_kien) steps.push({ key: step.key, gv_hs, du_kien });
  }
  return { muc_tieu, noi_dung, san_pham, steps };
}

export function repairStoredActivity(stored: unknown): StoredActivity {
  const a = isRecord(stored) ? stored : {};
  return {
    content: repairActivity(a.content),
    variant: count(a.variant, 0),
    edited: a.edited === true,
  };
}

/** A draft as it may be opened: every part either well formed or absent (shown as failed). */
export function repairLessonPlanDraft(entry: unknown): LessonPlanDraft {
  const d = isRecord(entry) ? entry : {};
  const updatedAt = text(d.updatedAt);
  const stored = isRecord(d.activities) ? d.activities : {};
  const activities = {} as Record<ActivityKey, StoredActivity>;
  for (const key of ACTIVITY_KEYS) activities[key] = repairStoredActivity(stored[key]);
  return {
    id: text(d.id),
    title: text(d.title),
    createdAt: text(d.createdAt),
    updatedAt,
    config: repairConfig(d.config),
    request: repairRequest(d.request, updatedAt),
    overview: repairOverview(d.overview),
    activities,
  };
}
