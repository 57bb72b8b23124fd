import { isGenerating, type LessonPlanState } from './lesson-plan-store';
import { ACTIVITY_KEYS } from './records';

/** Why the plan cannot be exported now, the first reason that applies, or null. */
export function exportBlockReason(
  state: Pick<LessonPlanState, 'request' | 'overview' | 'activities'>,
  openEditors: number,
): string | null {
  if (!state.request) return 'Khởi tạo giáo án để xuất Word.';
  if (isGenerating(state)) return 'Chờ soạn xong các phần.';
  if (
    state.overview.status === 'error' ||
    ACTIVITY_KEYS.some((key) => state.activities[key].status === 'error')
  ) {
    return 'Còn phần chưa soạn được — bấm Thử lại.';
  }
  if (openEditors > 0) return 'Bấm Xong để lưu phần đang sửa trước khi xuất.';
  return null;
}
