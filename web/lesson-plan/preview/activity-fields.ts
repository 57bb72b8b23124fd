// The editable fields of an activity and how the edited documents go back into it.
import type { RichDoc } from '../../richdoc/model';
import type { EditableField } from '../../richdoc/use-editable-fields';
import type { LessonPlanActivity } from '../records';
import { LESSON_STEPS } from '../vocabulary';

export const STEP_COLUMNS = Object.freeze({
  gv_hs: 'Hoạt động của GV – HS',
  du_kien: 'Dự kiến sản phẩm',
});

export const ACTIVITY_LABELS = Object.freeze({
  muc_tieu: 'a) Mục tiêu',
  noi_dung: 'b) Nội dung',
  san_pham: 'c) Sản phẩm',
  to_chuc: 'd) Tổ chức thực hiện',
});

/** The step's label on screen: a key the frame does not know shows as itself. */
export function stepLabel(key: string): string {
  return LESSON_STEPS.find((s) => s.key === key)?.label ?? key;
}

/**
 * The field id prefix of each step: its key, made unique for a damaged draft that lists one
 * key twice, so an edit of one step never lands in the other.
 */
function stepIds(activity: LessonPlanActivity): string[] {
  const seen = new Map<string, number>();
  return activity.steps.map((step) => {
    const n = seen.get(step.key) ?? 0;
    seen.set(step.key, n + 1);
    return n === 0 ? step.key : `${step.key}#${n + 1}`;
  });
}

export function activityFields(activity: LessonPlanActivity): EditableField[] {
  const ids = stepIds(activity);
  return [
    { id: 'muc_tieu', label: ACTIVITY_LABELS.muc_tieu, doc: activity.muc_tieu },
    { id: 'noi_dung', label: ACTIVITY_LABELS.noi_dung, doc: activity.noi_dung },
    { id: 'san_pham', label: ACTIVITY_LABELS.san_pham, doc: activity.san_pham },
    ...activity.steps.flatMap((step, i) => {
      const label = stepLabel(step.key);
      return [
        { id: `${ids[i]}.gv_hs`, label: `${label} – ${STEP_COLUMNS.gv_hs}`, doc: step.gv_hs },
        { id: `${ids[i]}.du_kien`, label: `${label} – ${STEP_COLUMNS.du_kien}`, doc: step.du_kien },
      ];
    }),
  ];
}

/** The activity with each field replaced by its edited document; steps keep their order. */
export function mergeActivityEdits(
  activity: LessonPlanActivity,
  docs: ReadonlyMap<string, RichDoc>,
): LessonPlanActivity {
  const ids = stepIds(activity);
  const pick = (id: string, doc: RichDoc) => docs.get(id) ?? doc;
  return {
    muc_tieu: pick('muc_tieu', activity.muc_tieu),
    noi_dung: pick('noi_dung', activity.noi_dung),
    san_pham: pick('san_pham', activity.san_pham),
    steps: activity.steps.map((step, i) => ({
      key: step.key,
      gv_hs: pick(`${ids[i]}.gv_hs`, step.gv_hs),
      du_kien: pick(`${ids[i]}.du_kien`, step.du_kien),
    })),
  };
}
