// What a part of the page shows while it is written or after it failed.
import { Button } from '../../core/ui';

/** Three thin grey bars, and for an activity one tall block; never printed or announced. */
export function GeneratingPlaceholder({ tall }: { tall?: boolean }) {
  return (
    <div className="kx-a4-generating kx-no-print">
      {tall && <span className="sr-only">Đang soạn…</span>}
      <div aria-hidden="true">
        <div className="kx-a4-bar kx-pulse" />
        <div className="kx-a4-bar kx-pulse" />
        <div className="kx-a4-bar kx-a4-bar--short kx-pulse" />
        {tall && <div className="kx-a4-block kx-pulse" />}
      </div>
    </div>
  );
}

export function PartFailure({
  message,
  busy,
  onRetry,
}: {
  message: string;
  busy: boolean;
  onRetry: () => void;
}) {
  return (
    <div className="kx-a4-failure kx-no-print" role="alert">
      <span>{message}</span>
      <Button variant="secondary" size="sm" disabled={busy} onClick={onRetry}>
        Thử lại
      </Button>
    </div>
  );
}
