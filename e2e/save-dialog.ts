// GTK's save dialog on the virtual display, answered from the keyboard (xdotool), and a
// throw-away desktop whose only .docx application notes the path it was given.
import { spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

export const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
export const SAVE_DIALOG_TITLE = 'Lưu file Word';

export const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function xdotool(...args: string[]): string {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 20_000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr || r.error}`);
  return r.stdout.trim();
}

export interface DocxDesktop {
  /** A folder to save into. */
  docs: string;
  /** The environment that puts the program on this desktop. */
  env: Record<string, string>;
  /** Makes the note-taking application the .docx default, or leaves .docx with none. */
  setHandler(on: boolean): void;
  /** The paths the application was given, in order. */
  opened(): string[];
  /** Waits a while for `path` to be given to the application; what it was given. */
  openedSoon(path: string): Promise<string[]>;
}

/**
 * Lays out a desktop under `home`: the system data the toolkit needs (MIME types, settings
 * schemas, icons, themes, fonts) but no system application, so the only .docx handler is
 * ours. The program's own data goes to `home/data`.
 */
export function docxDesktop(home: string): DocxDesktop {
  const docs = join(home, 'docs');
  const openedLog = join(home, 'opened.txt');
  mkdirSync(docs);
  const share = join(home, 'share');
  mkdirSync(share);
  for (const dir of ['mime', 'glib-2.0', 'icons', 'themes', 'fonts']) {
    if (existsSync(join('/usr/share', dir))) symlinkSync(join('/usr/share', dir), join(share, dir));
  }
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, 'config'));
  const note = join(home, 'note-docx.sh');
  writeFileSync(note, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  chmodSync(note, 0o755);
  writeFileSync(
    join(apps, 'note-docx.desktop'),
    `[Desktop Entry]\nType=Application\nName=Note docx\nExec=${note} %f\nMimeType=${DOCX_TYPE};\n`,
  );
  const setHandler = (on: boolean) =>
    writeFileSync(
      join(home, 'config', 'mimeapps.list'),
      on ? `[Default Applications]\n${DOCX_TYPE}=note-docx.desktop\n` : '',
    );
  setHandler(true);
  const opened = () =>
    existsSync(openedLog) ? readFileSync(openedLog, 'utf8').trim().split('\n') : [];
  return {
    docs,
    env: {
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_DIRS: share,
      XDG_CONFIG_DIRS: join(home, 'config'),
      GSETTINGS_BACKEND: 'memory',
      GTK_USE_PORTAL: '0',
    },
    setHandler,
    opened,
    openedSoon: async (path) => {
      const until = Date.now() + 10_000;
      while (!opened().includes(path) && Date.now() < until) await pause(50);
      return opened();
    },
  };
}

/** Waits for the save dialog and gives it the keyboard; its window id. */
export async function focusSaveDialog(): Promise<string> {
  const id = xdotool('search', '--sync', '--name', `^${SAVE_DIALOG_TITLE}$`).split('\n')[0];
  xdotool('windowfocus', id);
  // The name field takes keys once the dialog has drawn itself.
  await pause(1000);
  return id;
}

/** Types a name or path over the proposed one and presses Enter. */
export async function typeName(name: string): Promise<void> {
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', '20', name);
  await pause(400);
  xdotool('key', 'Return');
}

export async function answerSaveDialog(path: string): Promise<void> {
  await focusSaveDialog();
  await typeName(path);
}
