// A full lesson plan as the page holds it: the overview and four long activities, with
// exactly 100 formulas, without any of the Word builders.
import { buildLessonPlanRequest } from '../web/lesson-plan/config';
import { freshLessonPlanState, type LessonPlanState } from '../web/lesson-plan/lesson-plan-store';
import { ACTIVITY_KEYS, STEP_KEYS } from '../web/lesson-plan/records';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { lessonPlan } from './lesson-plan-text';

export const FORMULAS = 100;

const EXTRA = [
  'y = \\frac{x^2 - 4x + 3}{x - 1}',
  '\\lim_{x \\to +\\infty} \\frac{2x + 1}{x - 3} = 2',
  '[1; 3)',
  'V(x) = x(12 - 2x)^2',
];

export function fullPlanState(): LessonPlanState {
  const plan = lessonPlan();
  const sources = [
    ...plan.overview,
    ...plan.activities.flatMap((a) => [...a.fields, ...a.steps.flatMap((s) => [s[1], s[2]])]),
  ];
  const count = sources.join('\n').match(/\$[^$\n]+\$/g)?.length ?? 0;
  // Topped up to exactly 100 in the equipment field.
  const extra = Array.from({ length: FORMULAS - count }, (_, i) => `- Ví dụ $${EXTRA[i % 4]}$`);
  const profile = {
    schoolName: 'THPT Lê Quý Đôn',
    department: 'Toán - Tin',
    fullName: 'Nguyễn Thị Lan',
    grades: [12],
    subject: 'Toan',
    bookSeries: 'KNTT',
    educationDept: 'Hà Nội',
    place: 'Hà Nội',
  };
  const config = {
    bookSeries: 'KNTT',
    grade: 12,
    chapterId: 'KNTT-T12-C1',
    lessonId: 'KNTT-T12-C1-B-1',
    periodsInput: '3',
    yccdCodes: ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02'],
    digitalCompetencies: ['1.1', '2.1'],
    digitalTools: ['geogebra', 'ai_assistant'],
    methods: {
      mo_dau: 'tro_choi',
      hinh_thanh: 'dam_thoai',
      luyen_tap: 'nhom_doi',
      van_dung: 'giai_quyet_van_de',
    },
  };
  const state = freshLessonPlanState(config);
  state.request = {
    ...buildLessonPlanRequest(profile, config)!,
    issuedAt: '2026-11-20T09:00:00.000Z',
  };
  state.locked = true;
  state.overview = {
    status: 'done',
    content: {
      competencies: parseMarkdownLite(plan.overview[0]),
      qualities: parseMarkdownLite(plan.overview[1]),
      equipment: parseMarkdownLite([plan.overview[2], ...extra].join('\n')),
    },
  };
  ACTIVITY_KEYS.forEach((key, a) => {
    const activity = plan.activities[a];
    state.activities[key] = {
      status: 'done',
      variant: 0,
      edited: false,
      content: {
        muc_tieu: parseMarkdownLite(activity.fields[0]),
        noi_dung: parseMarkdownLite(activity.fields[1]),
        san_pham: parseMarkdownLite(activity.fields[2]),
        steps: activity.steps.map(([, gv, dk], i) => ({
          key: STEP_KEYS[i],
          gv_hs: parseMarkdownLite(gv),
          du_kien: parseMarkdownLite(dk),
        })),
      },
    };
  });
  return state;
}
