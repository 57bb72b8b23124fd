import { describe, expect, it } from 'vitest';
import { parseMarkdownLite } from '../../richdoc/markup';
import type { LessonPlanActivity } from '../records';
import { activityFields, mergeActivityEdits } from './activity-fields';

const d = (text: string) => parseMarkdownLite(text);

function activity(keys: string[]): LessonPlanActivity {
  return {
    muc_tieu: d('mục tiêu'),
    noi_dung: d('nội dung'),
    san_pham: d('sản phẩm'),
    steps: keys.map((key) => ({ key, gv_hs: d(`gv ${key}`), du_kien: d(`dk ${key}`) })),
  };
}

describe('activity fields', () => {
  it('the three texts, then both columns of each step, labelled for assistive technology', () => {
    const fields = activityFields(activity(['chuyen_giao', 'la']));
    expect(fields.map((f) => [f.id, f.label])).toEqual([
      ['muc_tieu', 'a) Mục tiêu'],
      ['noi_dung', 'b) Nội dung'],
      ['san_pham', 'c) Sản phẩm'],
      ['chuyen_giao.gv_hs', 'Bước 1: Chuyển giao nhiệm vụ – Hoạt động của GV – HS'],
      ['chuyen_giao.du_kien', 'Bước 1: Chuyển giao nhiệm vụ – Dự kiến sản phẩm'],
      ['la.gv_hs', 'la – Hoạt động của GV – HS'],
      ['la.du_kien', 'la – Dự kiến sản phẩm'],
    ]);
  });

  it('merging replaces each field by its edited document and keeps the step order', () => {
    const a = activity(['thuc_hien', 'chuyen_giao']);
    const merged = mergeActivityEdits(
      a,
      new Map([
        ['noi_dung', d('mới')],
        ['chuyen_giao.du_kien', d('dk mới')],
      ]),
    );
    expect(merged.noi_dung).toEqual(d('mới'));
    expect(merged.muc_tieu).toBe(a.muc_tieu);
    expect(merged.steps.map((s) => s.key)).toEqual(['thuc_hien', 'chuyen_giao']);
    expect(merged.steps[1].du_kien).toEqual(d('dk mới'));
    expect(merged.steps[0].du_kien).toBe(a.steps[0].du_kien);
  });

  it('a damaged draft listing one step twice keeps the two steps apart', () => {
    const a = activity(['bao_cao', 'bao_cao']);
    const ids = activityFields(a).map((f) => f.id);
    expect(new Set(ids).size).toBe(ids.length);
    const second = ids[5];
    const merged = mergeActivityEdits(a, new Map([[second, d('chỉ bước sau')]]));
    expect(merged.steps[0].gv_hs).toBe(a.steps[0].gv_hs);
    expect(merged.steps[1].gv_hs).toEqual(d('chỉ bước sau'));
  });
});
