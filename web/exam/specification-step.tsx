// Step 2: the đặc tả of the matrix (which outcomes each lesson and level covers and how many
// questions or items each part draws from it), and confirming the matrix.
import { useId, useMemo, useState } from 'react';
import { ArrowLeft, CheckCheck } from 'lucide-react';
import { Button, ConfirmDialog } from '../core/ui';
import type { ConfirmOutcome } from './exam-page-controller';
import { useExamStore } from './exam-store';
import type { ExamView } from './exam-view';
import { LEVEL_LABELS } from './levels';
import { specRows, splitOutcomeText, type SpecRow } from './matrix';

export interface SpecificationStepProps {
  view: ExamView;
  confirming: boolean;
  confirmMatrix: (agreed?: boolean) => Promise<ConfirmOutcome>;
}

const exam = () => useExamStore.getState();

/** Step 2 has no structure fields to point at: the way to fix it is back on the matrix. */
export const STRUCTURE_INVALID_ON_SPEC =
  'Cấu trúc đề hoặc tỉ lệ chưa hợp lệ — quay lại ma trận để sửa.';

export function SpecificationStep({ view, confirming, confirmMatrix }: SpecificationStepProps) {
  const cells = useExamStore((s) => s.cells);
  const locked = useExamStore((s) => s.locked);
  const [dropping, setDropping] = useState<number | null>(null);
  const id = useId();
  const rows = useMemo(
    () => specRows(view.scope, cells, view.outcomes),
    [view.scope, cells, view.outcomes],
  );
  // A draft can reopen here with a matrix that no longer holds (lessons gone from the
  // catalogue, a damaged structure): confirming checks it as step 1's way on does.
  const { evaluation } = view;
  const blocked = evaluation === null || evaluation.errors.length > 0;

  const confirm = async (agreed: boolean) => {
    if (blocked) return;
    const outcome = await confirmMatrix(agreed);
    if (outcome.kind === 'ask') setDropping(outcome.dropping);
  };

  return (
    <div className="kx-exam-step">
      <div className="kx-exam-step__scroll">
        <SpecTable rows={rows} />
      </div>
      <div className="kx-exam-bar">
        <Button variant="secondary" onClick={() => exam().goStep(1)}>
          <ArrowLeft aria-hidden="true" />
          Quay lại ma trận
        </Button>
        {!locked && blocked && (
          <div id={`${id}-why`} className="kx-exam-bar__why kx-text-danger">
            {evaluation === null ? (
              <p>{STRUCTURE_INVALID_ON_SPEC}</p>
            ) : (
              <ul>
                {evaluation.errors.map((e) => (
                  <li key={e}>{e}</li>
                ))}
              </ul>
            )}
          </div>
        )}
        {locked ? (
          <Button variant="secondary" onClick={() => exam().unlock()}>
            Sửa ma trận
          </Button>
        ) : (
          <Button
            disabled={confirming || blocked}
            aria-busy={confirming || undefined}
            aria-describedby={blocked ? `${id}-why` : undefined}
            onClick={() => void confirm(false)}
          >
            <CheckCheck aria-hidden="true" />
            Xác nhận ma trận
          </Button>
        )}
      </div>
      <ConfirmDialog
        open={dropping !== null}
        title={`Sẽ bỏ ${dropping ?? 0} câu đã soạn. Tiếp tục?`}
        description="Các câu không còn ô tương ứng trong ma trận mới sẽ bị xóa. Các câu còn khớp được giữ nguyên."
        cancelLabel="Hủy"
        confirmLabel="Bỏ và tiếp tục"
        onCancel={() => setDropping(null)}
        onConfirm={() => {
          setDropping(null);
          void confirm(true);
        }}
      />
    </div>
  );
}

/** "Bản đặc tả đề kiểm tra": every row of a lesson carries the lesson's number. */
export function SpecTable({ rows }: { rows: readonly SpecRow[] }) {
  const numbers = new Map<string, number>();
  for (const row of rows) {
    if (!numbers.has(row.lessonId)) numbers.set(row.lessonId, numbers.size + 1);
  }
  return (
    <div className="kx-matrix-scroll">
      <table className="kx-spec" aria-label="Bản đặc tả đề kiểm tra">
        <thead>
          <tr>
            <th scope="col">TT</th>
            <th scope="col">Chương</th>
            <th scope="col">Nội dung</th>
            <th scope="col">Mức độ</th>
            <th scope="col">Yêu cầu cần đạt</th>
            <th scope="col">Phần I (câu)</th>
            <th scope="col">Phần II (ý)</th>
            <th scope="col">Phần III (câu)</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={`${row.lessonId}-${row.level}`}>
              <td className="kx-spec__center">{numbers.get(row.lessonId)}</td>
              <td>{row.chapterTitle}</td>
              <td>{row.lessonTitle}</td>
              <td className="kx-spec__center">{LEVEL_LABELS[row.level]}</td>
              <td className="kx-spec__outcomes">
                {row.yccd.map((o, i) => {
                  const { strong, rest } = splitOutcomeText(o.text);
                  return (
                    <p key={`${o.code}-${i}`}>
                      {strong && <strong>{strong}</strong>}
                      {rest}
                    </p>
                  );
                })}
              </td>
              <td className="kx-spec__center">{row.p1}</td>
              <td className="kx-spec__center">{row.p2}</td>
              <td className="kx-spec__center">{row.p3}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
