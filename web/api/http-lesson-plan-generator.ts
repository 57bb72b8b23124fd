// Lesson plans from the service: the request reduced to its wire context, the reply checked
// and every markup text turned into a rich document.
import { AppError } from '../core/errors';
import type {
  ActivityKey,
  ActivityStep,
  LessonPlanActivity,
  LessonPlanOverview,
  LessonPlanRequest,
} from '../lesson-plan/records';
import { STEP_KEYS } from '../lesson-plan/records';
import { parseMarkdownLite } from '../richdoc/markup';
import type { ApiClient } from './client';
import { isRecord } from './json';
import type { LessonPlanGenerator } from './generators';

/** What both lesson-plan endpoints receive; no profile, no time stamp. */
export function lessonPlanContext(request: LessonPlanRequest) {
  const pair = (e: { code: string; label: string }) => ({ code: e.code, label: e.label });
  return {
    subject: request.subject,
    grade: request.grade,
    bookSeries: request.bookSeries,
    lesson: { id: request.lesson.id, title: request.lesson.title },
    periods: request.periods,
    yccd: request.yccd.map((o) => ({
      code: o.code,
      text: o.text,
      cognitiveLevel: o.cognitiveLevel,
    })),
    digitalCompetencies: request.digitalCompetencies.map(pair),
    digitalTools: request.digitalTools.map(pair),
    methods: {
      mo_dau: pair(request.methods.mo_dau),
      hinh_thanh: pair(request.methods.hinh_thanh),
      luyen_tap: pair(request.methods.luyen_tap),
      van_dung: pair(request.methods.van_dung),
    },
  };
}

const invalid = () => new AppError('GENERATION_INVALID', 'máy chủ trả sai cấu trúc');

function texts<K extends string>(reply: unknown, keys: readonly K[]): Record<K, string> {
  if (!isRecord(reply)) throw invalid();
  const out = {} as Record<K, string>;
  for (const k of keys) {
    const v = reply[k];
    if (typeof v !== 'string') throw invalid();
    out[k] = v;
  }
  return out;
}

export function overviewFromReply(reply: unknown): LessonPlanOverview {
  const t = texts(reply, ['competencies', 'qualities', 'equipment'] as const);
  return {
    competencies: parseMarkdownLite(t.competencies),
    qualities: parseMarkdownLite(t.qualities),
    equipment: parseMarkdownLite(t.equipment),
  };
}

export function activityFromReply(reply: unknown): LessonPlanActivity {
  const t = texts(reply, ['muc_tieu', 'noi_dung', 'san_pham'] as const);
  const raw = (reply as Record<string, unknown>)['steps'];
  if (!Array.isArray(raw)) throw invalid();
  const steps: ActivityStep[] = STEP_KEYS.map((key) => {
    const found = raw.find(
      (s): s is { gv_hs: string; du_kien: string } =>
        isRecord(s) &&
        s['key'] === key &&
        typeof s['gv_hs'] === 'string' &&
        typeof s['du_kien'] === 'string',
    );
    if (!found) throw invalid();
    return {
      key,
      gv_hs: parseMarkdownLite(found.gv_hs),
      du_kien: parseMarkdownLite(found.du_kien),
    };
  });
  return {
    muc_tieu: parseMarkdownLite(t.muc_tieu),
    noi_dung: parseMarkdownLite(t.noi_dung),
    san_pham: parseMarkdownLite(t.san_pham),
    steps,
  };
}

export function createHttpLessonPlanGenerator(client: ApiClient): LessonPlanGenerator {
  return {
    async generateOverview(request, signal) {
      const reply = await client.post('/v1/lesson-plan/overview', lessonPlanContext(request), {
        signal,
      });
      return overviewFromReply(reply);
    },
    async generateActivity(request, activity: ActivityKey, variant, signal) {
      const body = { context: lessonPlanContext(request), activity, variant };
      const reply = await client.post('/v1/lesson-plan/activity', body, { signal });
      return activityFromReply(reply);
    },
  };
}
