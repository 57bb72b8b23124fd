// Why an export button of the exam page is disabled, as the text its tooltip shows; null
// when it may run.
import type { QuestionCard, QuestionSlot } from './question-records';
import { exportReadiness } from './question-checks';
import type { ExamView } from './exam-view';

export const MATRIX_EXPORT_BLOCKED = 'Ma trận chưa hợp lệ — xem thanh kiểm tra.';
export const CONFIRM_BEFORE_PAPER = 'Xác nhận ma trận để soạn đề.';

export const FINISH_EDITING = 'Bấm Xong để lưu câu đang sửa trước khi xuất.';

/**
 * The matrix document needs a valid structure and a matrix without errors. The export
 * runner also waits while a question is being edited; the button says so rather than do
 * nothing when pressed.
 */
export function matrixExportBlock(
  view: Pick<ExamView, 'validation' | 'evaluation'>,
  openEditors: number,
): string | null {
  const { validation, evaluation } = view;
  if (!validation.ok || evaluation === null || evaluation.errors.length > 0) {
    return MATRIX_EXPORT_BLOCKED;
  }
  return openEditors > 0 ? FINISH_EDITING : null;
}

/** The paper and the answer key need a confirmed matrix whose every question is complete. */
export function paperExportBlock(
  locked: boolean,
  slots: readonly QuestionSlot[],
  cards: Readonly<Record<string, QuestionCard>>,
  inFlight: number,
  openEditors: number,
): string | null {
  if (!locked) return CONFIRM_BEFORE_PAPER;
  return exportReadiness(slots, cards, inFlight, openEditors);
}
