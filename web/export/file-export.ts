// The last step of every Word export: hand the finished bytes to the system. Inside the
// program a save dialog writes and opens the file; in a plain browser it is downloaded.
import type { Result } from '../core/result';

export type FileExportOutcome = { kind: 'cancelled' } | { kind: 'opened'; path: string };

export interface FileExport {
  /**
   * Saves (or downloads) the document under a proposed name. Never throws: the error is an
   * AppError with `EXPORT_FAILED`, or `EXPORT_OPEN_FAILED` with the saved `path`.
   */
  saveAndOpen(bytes: Uint8Array, fileName: string): Promise<Result<FileExportOutcome>>;
}

export const DOCX_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

/** Root-storage key: the folder of the last saved document, shared by every account. */
export const LAST_DIR_KEY = 'export.lastDir';
