// The export runner of an authoring page: one export at a time, a failed build reported as
// EXPORT_BUILD_FAILED, the bytes handed to the file export, the outcome logged and kept for
// the result line.
import { useCallback, useRef, useState } from 'react';
import { AppError } from '../core/errors';
import type { Logger } from '../core/logger';
import { isAnyFieldEditing } from '../richdoc/editing-count-store';
import type { DocxBuildResult } from './docx-builder';
import { fileNameOf, type FileExport } from './file-export';

/** `fileName` is the name the document was saved under, which the teacher may have changed. */
export type ExportResult =
  { kind: 'ok'; fileName: string; formulaFailures: number } | { kind: 'error'; error: AppError };

/** Loads the document's builder on first use and builds the document; may throw. */
export type BuildAction = () => Promise<DocxBuildResult>;

export interface DocxExportRunner {
  /** True while an export runs: the export buttons are disabled and marked busy. */
  exporting: boolean;
  /** The last outcome; null before the first, during a run and after a cancelled dialog. */
  result: ExportResult | null;
  run(build: BuildAction): Promise<void>;
}

export function useDocxExport(fileExport: FileExport, logger: Logger): DocxExportRunner {
  // Set before the first wait, so a second press during an export is ignored, not queued.
  const busy = useRef(false);
  const [exporting, setExporting] = useState(false);
  const [result, setResult] = useState<ExportResult | null>(null);

  const run = useCallback(
    async (build: BuildAction) => {
      // An open field editor holds changes the document would miss; the page says so.
      if (busy.current || isAnyFieldEditing()) return;
      busy.current = true;
      setExporting(true);
      setResult(null);
      try {
        let built: DocxBuildResult;
        try {
          built = await build();
        } catch (cause) {
          const error = new AppError('EXPORT_BUILD_FAILED', 'dựng file Word thất bại', [], {
            cause,
          });
          logger.error('docx-build-failed', { code: error.code });
          setResult({ kind: 'error', error });
          return;
        }
        try {
          const saved = await fileExport.saveAndOpen(built.bytes, built.fileName);
          if (!saved.ok) {
            logger.error('docx-export-failed', { code: saved.error.code });
            setResult({ kind: 'error', error: saved.error });
          } else if (saved.value.kind === 'opened') {
            // The teacher may have typed another name in the save dialog: say what was saved.
            const fileName = fileNameOf(saved.value.path) || built.fileName;
            logger.info('docx-exported', { fileName, formulaFailures: built.formulaFailures });
            setResult({ kind: 'ok', fileName, formulaFailures: built.formulaFailures });
          }
        } catch (cause) {
          const error = new AppError('EXPORT_FAILED', 'lưu file Word thất bại', [], { cause });
          logger.error('docx-export-failed', { code: error.code });
          setResult({ kind: 'error', error });
        }
      } finally {
        busy.current = false;
        setExporting(false);
      }
    },
    [fileExport, logger],
  );

  return { exporting, result, run };
}
