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

/** The last component of a saved path: everything after the last "/" or "\\". */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/**
 * The largest document the program saves. Its bytes reach the native side as one JSON
 * number each, up to four characters ("255,"), and a command message may hold 64 MiB: 15 MiB
 * leaves room for the rest of the message. The native command takes no more either.
 */
export const MAX_DOCX_BYTES = 15 * 1024 * 1024;
