import { describe, expect, it } from 'vitest';
import { emptyLessonPlanConfig } from './config';
import { exportBlockReason } from './export-block-reason';
import { freshLessonPlanState, type PartStatus } from './lesson-plan-store';
import type { LessonPlanRequest } from './records';

function state(overview: PartStatus, luyenTap: PartStatus, request = true) {
  const s = freshLessonPlanState(emptyLessonPlanConfig());
  const done = (status: PartStatus) => ({ ...s.activities.mo_dau, status });
  return {
    request: request ? ({} as LessonPlanRequest) : null,
    overview: { status: overview, content: null },
    activities: {
      mo_dau: done('done'),
      hinh_thanh: done('done'),
      luyen_tap: done(luyenTap),
      van_dung: done('done'),
    },
  };
}

describe('exportBlockReason', () => {
  it.each([
    ['no request', state('idle', 'idle', false), 0, 'Khởi tạo giáo án để xuất Word.'],
    ['a part written, another failed', state('error', 'loading'), 1, 'Chờ soạn xong các phần.'],
    [
      'a failed part and an open editor',
      state('done', 'error'),
      1,
      'Còn phần chưa soạn được — bấm Thử lại.',
    ],
    ['the overview failed', state('error', 'done'), 0, 'Còn phần chưa soạn được — bấm Thử lại.'],
    ['an open editor', state('done', 'done'), 2, 'Bấm Xong để lưu phần đang sửa trước khi xuất.'],
    ['nothing in the way', state('done', 'done'), 0, null],
  ])('%s', (_case, s, editors, reason) => {
    expect(exportBlockReason(s, editors)).toBe(reason);
  });
});
