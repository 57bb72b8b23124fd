import { useId } from 'react';
import { ArrowRight, Wand2 } from 'lucide-react';
import { Button } from '../core/ui';
import { matrixSummary, type MatrixEvaluation } from './matrix';

export const STRUCTURE_INVALID = 'Cấu trúc đề hoặc tỉ lệ chưa hợp lệ — sửa ở phần trên.';

export interface MatrixStatusFooterProps {
  /** None while the structure or ratio fails validation. */
  evaluation: MatrixEvaluation | null;
  locked: boolean;
  canAllocate: boolean;
  onAllocate: () => void;
  onNext: () => void;
}

/** "Kiểm tra ma trận", automatic allocation and the way on to the đặc tả. */
export function MatrixStatusFooter(props: MatrixStatusFooterProps) {
  const { evaluation, locked, canAllocate, onAllocate, onNext } = props;
  const id = useId();
  const blocked = evaluation === null || evaluation.errors.length > 0;
  return (
    <div className="kx-matrix-footer">
      <div className="kx-matrix-footer__status" role="status" aria-label="Kiểm tra ma trận">
        {evaluation === null ? (
          <p id={`${id}-why`} className="kx-text-danger">
            {STRUCTURE_INVALID}
          </p>
        ) : (
          <>
            <p className="kx-matrix-footer__summary">{matrixSummary(evaluation)}</p>
            {evaluation.errors.length > 0 ? (
              <ul id={`${id}-why`} className="kx-matrix-footer__list kx-text-danger">
                {evaluation.errors.map((e) => (
                  <li key={e}>{e}</li>
                ))}
              </ul>
            ) : evaluation.warnings.length > 0 ? (
              <ul className="kx-matrix-footer__list kx-text-warning">
                {evaluation.warnings.map((w) => (
                  <li key={w}>{w}</li>
                ))}
              </ul>
            ) : (
              <p className="kx-text-success">Ma trận hợp lệ.</p>
            )}
          </>
        )}
      </div>
      <div className="kx-matrix-footer__actions">
        {!locked && (
          <Button variant="secondary" disabled={!canAllocate} onClick={onAllocate}>
            <Wand2 aria-hidden="true" />
            Tự động phân bổ số câu
          </Button>
        )}
        <Button
          disabled={blocked}
          aria-describedby={blocked ? `${id}-why` : undefined}
          onClick={onNext}
        >
          Tiếp: Bản đặc tả
          <ArrowRight aria-hidden="true" />
        </Button>
      </div>
    </div>
  );
}
