import { messageFor, type AppError } from '../core/errors';
import './export-result-banner.css';
import type { ExportResult } from './use-docx-export';

export interface ExportResultBannerProps {
  result: ExportResult | null;
}

/**
 * Why the program refused to write the file, as the save command said it (a name already
 * taken, a name that is not a Word name); nothing for other errors.
 */
export function refusalReason(error: AppError): string | null {
  if (error.code !== 'EXPORT_FAILED' || typeof error.cause !== 'string') return null;
  const reason = error.cause.trim();
  return reason === '' ? null : reason;
}

function withReason(message: string, reason: string | null): string {
  if (reason === null) return message;
  return `${message} Lý do: ${reason}${/[.!?…]$/.test(reason) ? '' : '.'}`;
}

/** The one line that tells how the last export went. */
export function ExportResultBanner({ result }: ExportResultBannerProps) {
  if (result === null) return null;
  if (result.kind === 'error') {
    return (
      <p role="alert" className="kx-export-result kx-export-result--error">
        {withReason(messageFor(result.error), refusalReason(result.error))}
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
