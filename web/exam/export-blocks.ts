// Why an export button of the exam page is disabled, as the text its tooltip shows; null
// when it may run.
import type { QuestionCard, QuestionSlot } from './question-records';
import { exportReadiness } from './question-checks';
import type { ExamView } from './exam-view';

export const MATRIX_EXPORT_BLOCKED = 'Ma trận chưa hợp lệ — xem thanh kiểm tra.';
export const CONFIRM_BEFORE_PAPER = 'Xác nhận ma trận để soạn đề.';

/** The matrix document needs a valid structure and a matrix without errors. */
export function matrixExportBlock(
  view: Pick<ExamView, 'validation' | 'evaluation'>,
): string | null {
  const { validation, evaluation } = view;
  if (!validation.ok || evaluation === null || evaluation.errors.length > 0) {
    return MATRIX_EXPORT_BLOCKED;
  }
  return null;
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
