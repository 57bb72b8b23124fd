// The matrix document's input for a full exam: the ten lessons of grade 12 (KNTT) in scope,
// the default structure and ratio allocated over them, without any of the Word builders.
import { outcomesFor } from '../web/core/education';
import { autoAllocate, lessonsForSetup } from '../web/exam/matrix';
import { DEFAULT_RATIO, DEFAULT_STRUCTURE } from '../web/exam/structure';
import type { MatrixDocInput } from '../web/export/exam-matrix-document';

export function fullMatrix(): MatrixDocInput {
  const setup = {
    examType: 'cuoi-ky-1',
    duration: 90,
    grade: 12,
    bookSeries: 'KNTT',
    subject: 'Toan',
  };
  const scope = lessonsForSetup(setup);
  return {
    setup,
    teacher: { schoolName: 'THPT Chu Văn An', department: 'Tổ Toán – Tin' },
    scope,
    structure: DEFAULT_STRUCTURE,
    ratio: DEFAULT_RATIO,
    cells: autoAllocate(scope, DEFAULT_STRUCTURE, DEFAULT_RATIO),
    yccd: outcomesFor({ subject: 'Toan', grade: 12 }),
  };
}
