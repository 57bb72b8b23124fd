// LibreOffice's own reading of documents: each is converted beside itself.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

/**
 * Converts `files` to `format` (LibreOffice's name of a format and its filter) in `dir`, each
 * read by `filter` when given, with a LibreOffice profile of the run's own there.
 */
export function convertTo(
  dir: string,
  files: string[],
  format: string,
  { filter, timeoutMs = 120_000 }: { filter?: string; timeoutMs?: number } = {},
): void {
  // A profile of its own, so parallel runs and a teacher's open LibreOffice do not meet.
  execFileSync(
    'libreoffice',
    [
      `-env:UserInstallation=file://${join(dir, 'profile')}`,
      '--headless',
      ...(filter ? [`--infilter=${filter}`] : []),
      '--convert-to',
      format,
      '--outdir',
      dir,
      ...files,
    ],
    { stdio: 'ignore', timeout: timeoutMs },
  );
}

/** Converts Word files to PDF in `dir`. */
export function convertToPdf(dir: string, files: string[], timeoutMs = 120_000): void {
  convertTo(dir, files, 'pdf', { timeoutMs });
}
