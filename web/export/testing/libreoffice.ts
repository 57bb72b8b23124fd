// LibreOffice's own reading of Word files: each is converted to PDF beside itself.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

/** Converts `files` to PDF in `dir`, with a LibreOffice profile of the run's own there. */
export function convertToPdf(dir: string, files: string[], timeoutMs = 120_000): void {
  // A profile of its own, so parallel runs and a teacher's open LibreOffice do not meet.
  execFileSync(
    'libreoffice',
    [
      `-env:UserInstallation=file://${join(dir, 'profile')}`,
      '--headless',
      '--convert-to',
      'pdf',
      '--outdir',
      dir,
      ...files,
    ],
    { stdio: 'ignore', timeout: timeoutMs },
  );
}
