import { messageFor } from '../core/errors';
import './export-result-banner.css';
import type { ExportResult } from './use-docx-export';

export interface ExportResultBannerProps {
  result: ExportResult | null;
}

/** The one line that tells how the last export went. */
export function ExportResultBanner({ result }: ExportResultBannerProps) {
  if (result === null) return null;
  if (result.kind === 'error') {
    return (
      <p role="alert" className="kx-export-result kx-export-result--error">
        {messageFor(result.error)}
      </p>
    );
  }
  const failed = result.formulaFailures > 0;
  return (
    <p
      role="status"
      className={`kx-export-result ${failed ? 'kx-export-result--warning' : 'kx-export-result--ok'}`}
    >
      {`Đã xuất ${result.fileName}.`}
      {failed &&
        ` Có ${result.formulaFailures} công thức chưa chuyển được sang công thức Word — đã tô đỏ trong file.`}
    </p>
  );
}
