// The workload of the draft-save benchmark, shared by its two runs (the stand-in plug-in in
// Node, and the page inside the real program): a full lesson plan in the plan store, saved
// again and again through the settings-file adapter as the page's "Lưu nháp" does.
import { createStoreFileAdapter } from '../web/core/storage/store-file-adapter';
import { scopedStorage } from '../web/core/storage/scoped-storage';
import type { Logger } from '../web/core/logger';
import { createLessonPlanDraftRepository } from '../web/lesson-plan/drafts';
import { useLessonPlanStore } from '../web/lesson-plan/lesson-plan-store';
import {
  ACTIVITY_KEYS,
  STEP_KEYS,
  type LessonPlanActivity,
  type LessonPlanRequest,
} from '../web/lesson-plan/records';
import { saveLessonPlanDraft } from '../web/lesson-plan/save-lesson-plan-draft';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { emptyLessonPlanConfig } from '../web/lesson-plan/config';

const FORMULAS = [
  (i: number) => `y = x^3 - ${3 * i}x^2 + ${i}`,
  (i: number) => `y' = 3x^2 - ${6 * i}x`,
  (i: number) => `\\lim_{x \\to ${i}} \\frac{x^2 - ${i * i}}{x - ${i}}`,
  (i: number) => `\\int_0^{${i}} (x^2 + 1) \\, dx`,
  (i: number) => `\\vec{u} = (${i}; ${i + 1}; ${i - 2})`,
  (i: number) => `\\sqrt{${i}x^2 + 1} \\le ${i + 3}`,
];
let n = 0;
const f = () => `$${FORMULAS[n % FORMULAS.length](++n)}$`;

/** Long teaching text: every other line carries a formula, a bullet every third line. */
const para = (lines: number, lead: string) =>
  Array.from({ length: lines }, (_, i) => {
    const bullet = i % 3 === 0 ? '- ' : '';
    const formula = i % 2 === 0 ? `xét hàm số ${f()}, ` : 'quan sát đồ thị, ';
    return `${bullet}${lead} ${i + 1}: ${formula}lập bảng biến thiên và **nhận xét** về tính đơn điệu của hàm số trên từng khoảng; trình bày lời giải vào vở.`;
  }).join('\n');

function activity(key: string): LessonPlanActivity {
  return {
    muc_tieu: parseMarkdownLite(para(4, `Mục tiêu ${key}`)),
    noi_dung: parseMarkdownLite(para(6, `Nội dung ${key}`)),
    san_pham: parseMarkdownLite(para(3, `Sản phẩm ${key}`)),
    steps: STEP_KEYS.map((step) => ({
      key: step,
      gv_hs: parseMarkdownLite(para(6, `GV – HS ${step}`)),
      du_kien: parseMarkdownLite(para(3, `Dự kiến ${step}`)),
    })),
  };
}

/** Starts the store on a generated grade-12 plan of the sample lesson, as the page does. */
export function startSamplePlan(
  yccdCodes: string[],
  digital: Pick<LessonPlanRequest, 'digitalCompetencies' | 'digitalTools'>,
): void {
  const s = useLessonPlanStore.getState();
  s.reset({ ...emptyLessonPlanConfig(), bookSeries: 'KNTT', grade: 12 });
  s.start({
    profile: {
      schoolName: 'THPT Chu Văn An',
      department: 'Tổ Toán – Tin',
      fullName: 'Nguyễn Thị Lan',
      educationDept: 'Sở GD&ĐT Hà Nội',
      place: 'Hà Nội',
    },
    subject: 'Toan',
    grade: 12,
    bookSeries: 'KNTT',
    lesson: {
      id: 'KNTT-T12-C1-B-1',
      title: 'Bài 1. Tính đơn điệu và cực trị của hàm số',
      periods: 3,
      yccdCodes,
      bookSeries: 'KNTT',
    },
    periods: 3,
    yccd: [],
    ...digital,
    methods: {
      mo_dau: { code: 'tro_choi', label: 'Trò chơi' },
      hinh_thanh: { code: 'dam_thoai', label: 'Đàm thoại gợi mở' },
      luyen_tap: { code: 'nhom_doi', label: 'Thảo luận nhóm đôi' },
      van_dung: { code: 'giai_quyet_van_de', label: 'Dạy học giải quyết vấn đề' },
    },
    issuedAt: '2026-11-03T01:30:00.000Z',
  });
}

/** Puts a generated, locked plan with long content into the store; gives its formula count. */
export function loadFullPlan(): number {
  n = 0;
  startSamplePlan(['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02'], {
    digitalCompetencies: [{ code: '2.1', label: 'Tương tác số' }],
    digitalTools: [{ code: 'geogebra', label: 'GeoGebra' }],
  });
  const s = useLessonPlanStore.getState();
  s.setOverview({
    status: 'done',
    content: {
      competencies: parseMarkdownLite(para(8, 'Năng lực')),
      qualities: parseMarkdownLite(para(3, 'Phẩm chất')),
      equipment: parseMarkdownLite(para(3, 'Thiết bị')),
    },
  });
  for (const key of ACTIVITY_KEYS) {
    s.setActivity(key, { status: 'done', content: activity(key), variant: 0 });
  }
  return n;
}

export interface SaveFigures {
  /** Milliseconds of each measured save, in order. */
  times: number[];
  formulas: number;
  /** JSON size of one draft and of the settings file's drafts list at the end. */
  draftBytes: number;
  listBytes: number;
}

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };

let prepared: {
  formulas: number;
  saveOnce: () => Promise<number>;
  sizes: () => Promise<{ draftBytes: number; listBytes: number }>;
} | null = null;

/**
 * Loads the plan and stores `others` earlier drafts of the same size beside it (a teacher's
 * history), through the settings-file adapter.
 */
export async function prepareDraftSaves(others: number): Promise<void> {
  const formulas = loadFullPlan();
  const root = await createStoreFileAdapter('settings.json');
  const storage = scopedStorage(root, 'bench-teacher');
  const drafts = createLessonPlanDraftRepository(storage, quiet);
  let id = 0;
  const deps = {
    drafts,
    clock: { now: () => new Date() },
    ids: { next: () => `00000000-0000-4000-8000-${String((id += 1)).padStart(12, '0')}` },
    logger: quiet,
  };
  await storage.set('lessonPlanDrafts', []);
  for (let i = 0; i < others; i++) {
    useLessonPlanStore.setState({ draftId: null, createdAt: null });
    const r = await saveLessonPlanDraft(deps);
    if (!r?.ok) throw new Error('could not store the earlier drafts');
  }
  useLessonPlanStore.setState({ draftId: null, createdAt: null });
  prepared = {
    formulas,
    /** One hand edit, then one timed save; gives its milliseconds. */
    async saveOnce() {
      const s = useLessonPlanStore.getState();
      s.editActivity('luyen_tap', s.activities.luyen_tap.content!);
      const t0 = performance.now();
      const r = await saveLessonPlanDraft(deps);
      const t = performance.now() - t0;
      if (!r?.ok) throw new Error(`save failed: ${r ? r.error.message : 'nothing to save'}`);
      return t;
    },
    async sizes() {
      const list = (await storage.get('lessonPlanDrafts')) as unknown[];
      return { draftBytes: utf8Bytes(list[0]), listBytes: utf8Bytes(list) };
    },
  };
}

export function saveOnce(): Promise<number> {
  if (!prepared) throw new Error('prepareDraftSaves first');
  return prepared.saveOnce();
}

export async function figures(times: number[]): Promise<SaveFigures> {
  if (!prepared) throw new Error('prepareDraftSaves first');
  return { times, formulas: prepared.formulas, ...(await prepared.sizes()) };
}

/** Saves the plan `warmup + rounds` times after `others` earlier drafts were stored. */
export async function measureDraftSaves(options: {
  rounds: number;
  warmup: number;
  others: number;
}): Promise<SaveFigures> {
  await prepareDraftSaves(options.others);
  const times: number[] = [];
  for (let i = 0; i < options.warmup + options.rounds; i++) {
    const t = await saveOnce();
    if (i >= options.warmup) times.push(t);
  }
  return figures(times);
}

const utf8Bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
