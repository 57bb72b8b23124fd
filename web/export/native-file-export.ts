// Save-and-open inside the program: the native command shows the save dialog, writes the
// file and opens it; the folder is remembered for the next dialog.
import { AppError } from '../core/errors';
import { err, ok, type Result } from '../core/result';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import {
  LAST_DIR_KEY,
  MAX_DOCX_BYTES,
  type FileExport,
  type FileExportOutcome,
} from './file-export';

/** The page's native-command call: the command's answer, or a rejection with its text. */
export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The save command's refusal of a document above the cap. */
export const TOO_LARGE = `tài liệu lớn hơn ${MAX_DOCX_BYTES / (1024 * 1024)} MiB`;

/** What `save_and_open_docx` answers. */
interface SaveDocxResult {
  path: string | null;
  opened: boolean;
  openError: string | null;
}

/** The folder part of a saved path: everything from the last "/" or "\" on is cut. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(0, cut);
}

function asSaveDocxResult(value: unknown): SaveDocxResult {
  const r = value as Partial<SaveDocxResult> | null;
  if (typeof r !== 'object' || r === null || (r.path !== null && typeof r.path !== 'string')) {
    throw new Error('save_and_open_docx: unexpected answer');
  }
  return { path: r.path, opened: r.opened === true, openError: r.openError ?? null };
}

async function lastDir(storage: StorageAdapter): Promise<string | null> {
  try {
    const value = await storage.get(LAST_DIR_KEY);
    return typeof value === 'string' ? value : null;
  } catch {
    return null;
  }
}

export function createNativeFileExport(invoke: Invoke, storage: StorageAdapter): FileExport {
  return {
    async saveAndOpen(bytes, fileName): Promise<Result<FileExportOutcome>> {
      // Refused here with the command's own words: a message this large would not even
      // reach the command.
      if (bytes.length > MAX_DOCX_BYTES) {
        return err(new AppError('EXPORT_FAILED', 'ghi file thất bại', [], { cause: TOO_LARGE }));
      }
      let reply: SaveDocxResult;
      try {
        reply = asSaveDocxResult(
          await invoke('save_and_open_docx', {
            suggestedName: fileName,
            defaultDir: await lastDir(storage),
            bytes: Array.from(bytes),
          }),
        );
      } catch (cause) {
        return err(new AppError('EXPORT_FAILED', 'ghi file thất bại', [], { cause }));
      }
      if (reply.path === null) return ok({ kind: 'cancelled' });

      // Remembered whether or not the file then opened: it was written there.
      try {
        await storage.set(LAST_DIR_KEY, folderOf(reply.path));
      } catch {
        // The next dialog just opens elsewhere.
      }
      if (reply.opened) return ok({ kind: 'opened', path: reply.path });
      return err(
        new AppError('EXPORT_OPEN_FAILED', 'không mở được file', [], {
          cause: reply.openError,
          context: { path: reply.path },
        }),
      );
    },
  };
}
