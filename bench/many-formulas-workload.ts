// The many-formula benchmark's drafts, made by the page's own save code: a generated lesson
// plan whose fields hold `lines` lines of teaching text, each with two formulas of the
// benchmarks' shapes (all distinct), or the same text without its formulas.
import type { Logger } from '../web/core/logger';
import type { StorageAdapter } from '../web/core/storage/storage-adapter';
import { createLessonPlanDraftRepository, type LessonPlanDraft } from '../web/lesson-plan/drafts';
import { useLessonPlanStore } from '../web/lesson-plan/lesson-plan-store';
import { ACTIVITY_KEYS, STEP_KEYS, type LessonPlanActivity } from '../web/lesson-plan/records';
import { saveLessonPlanDraft } from '../web/lesson-plan/save-lesson-plan-draft';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { FORMULA_SHAPES } from './formula-shapes';
import { startSamplePlan } from './lesson-plan-draft-workload';

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };

// Fields of a plan: the overview's three, then per activity three and two per step.
const FIELDS = 3 + ACTIVITY_KEYS.length * (3 + 2 * STEP_KEYS.length);
const PER_LINE = 2;

/** A plan with `formulas` formulas (rounded to whole lines), or its text without them. */
function loadPlan(
  formulas: number,
  withFormulas: boolean,
  shapes: readonly ((i: number) => string)[],
): void {
  const lines = Math.ceil(formulas / PER_LINE);
  let n = 0;
  let line = 0;
  const f = () => {
    n += 1;
    return withFormulas ? ` $${shapes[n % shapes.length](n)}$` : '';
  };
  // Lines spread over the fields as evenly as they go.
  let field = 0;
  const text = (lead: string) => {
    const count = Math.floor(((field + 1) * lines) / FIELDS) - Math.floor((field * lines) / FIELDS);
    field += 1;
    const out = Array.from({ length: Math.max(count, 1) }, () => {
      line += 1;
      const bullet = line % 3 === 0 ? '- ' : '';
      if (line > lines) return `${bullet}${lead} ${line}: nhận xét và kết luận.`;
      return `${bullet}${lead} ${line}: xét hàm số${f()} trên khoảng${f()}, lập bảng biến thiên và **nhận xét** về tính đơn điệu; trình bày lời giải vào vở.`;
    });
    return parseMarkdownLite(out.join('\n'));
  };
  startSamplePlan(['TOAN12_GT_C1_01'], { digitalCompetencies: [], digitalTools: [] });
  const s = useLessonPlanStore.getState();
  s.setOverview({
    status: 'done',
    content: {
      competencies: text('Năng lực'),
      qualities: text('Phẩm chất'),
      equipment: text('Thiết bị'),
    },
  });
  for (const key of ACTIVITY_KEYS) {
    const activity: LessonPlanActivity = {
      muc_tieu: text(`Mục tiêu ${key}`),
      noi_dung: text(`Nội dung ${key}`),
      san_pham: text(`Sản phẩm ${key}`),
      steps: STEP_KEYS.map((step) => ({
        key: step,
        gv_hs: text(`GV – HS ${step}`),
        du_kien: text(`Dự kiến ${step}`),
      })),
    };
    s.setActivity(key, { status: 'done', content: activity, variant: 0 });
  }
}

/**
 * The stored draft (id `id`) of a plan with `formulas` formulas of `shapes` (the benchmarks'
 * by default), or of its text alone.
 */
export async function formulaDraft(
  id: string,
  formulas: number,
  withFormulas: boolean,
  shapes: readonly ((i: number) => string)[] = FORMULA_SHAPES,
): Promise<LessonPlanDraft> {
  const values = new Map<string, unknown>();
  const storage: StorageAdapter = {
    get: async (key) => values.get(key),
    set: async (key, value) => void values.set(key, value),
    flush: async () => {},
  };
  loadPlan(formulas, withFormulas, shapes);
  useLessonPlanStore.setState({ draftId: null, createdAt: null });
  const r = await saveLessonPlanDraft({
    drafts: createLessonPlanDraftRepository(storage, quiet),
    clock: { now: () => new Date('2026-12-01T08:00:00.000Z') },
    ids: { next: () => id },
    logger: quiet,
  });
  if (!r?.ok) throw new Error('the plan was not saved');
  return r.value;
}
