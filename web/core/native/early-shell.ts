// The shell's modules and the settings file, asked for as soon as the page's script starts:
// both requests then travel while the rest of the script is evaluated, instead of after it.
// The browser runtime asks for neither.
import type { StorageAdapter } from '../storage/storage-adapter';
import { isNativeRuntime } from './runtime';

type ShellModules = typeof import('./shell-modules');

let modules: Promise<ShellModules> | undefined;
let settings: Promise<StorageAdapter> | undefined;

/** The shell's modules, fetched once. */
export const shellModules = (): Promise<ShellModules> => (modules ??= import('./shell-modules'));

/** The settings file's store, opened once. */
export const settingsFile = (): Promise<StorageAdapter> =>
  (settings ??= shellModules().then((m) => m.createStoreFileAdapter('settings.json')));

// A failure here is met again, and reported, by the boot step that waits for it.
if (isNativeRuntime()) settingsFile().catch(() => {});
