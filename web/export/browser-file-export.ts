// Outside the program the page has no dialog and no opener: the browser downloads the file,
// and a download counts as opened.
import { AppError } from '../core/errors';
import { err, ok } from '../core/result';
import { DOCX_MIME, type FileExport } from './file-export';

const REVOKE_AFTER_MS = 1000;

export function createBrowserFileExport(): FileExport {
  return {
    async saveAndOpen(bytes, fileName) {
      try {
        const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: DOCX_MIME }));
        const link = document.createElement('a');
        link.href = url;
        link.download = fileName;
        link.click();
        setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
      } catch (cause) {
        return err(new AppError('EXPORT_FAILED', 'tải file thất bại', [], { cause }));
      }
      return ok({ kind: 'opened', path: fileName });
    },
  };
}
