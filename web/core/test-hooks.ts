// Handles for the window tests of the program's test binary. Only its page is built with
// them; the shipped page does not contain this module.
import type { FileExport } from '../export/file-export';
import { invoke } from './native/bridge';
import { setDirty, type DirtySourceKey } from './unsaved/dirty-sources';

/** A file export outcome as plain data, so it can cross the driver. */
export type TestExportOutcome =
  { ok: true; value: unknown } | { ok: false; code: string; path?: string; cause: string };

export interface TestHooks {
  setDirty(key: DirtySourceKey, dirty: boolean): void;
  /** The page's own command call, as its features make it. */
  invoke: typeof invoke;
  /** The run's own file export, once boot has made it. */
  saveAndOpen?(bytes: number[], fileName: string): Promise<TestExportOutcome>;
}

function hooks(): TestHooks {
  return (globalThis as unknown as { __MENTARO_TEST__: TestHooks }).__MENTARO_TEST__;
}

export function installTestHooks(): void {
  const installed: TestHooks = { setDirty, invoke };
  (globalThis as unknown as { __MENTARO_TEST__: TestHooks }).__MENTARO_TEST__ = installed;
}

export function exposeFileExport(fileExport: FileExport): void {
  hooks().saveAndOpen = async (bytes, fileName) => {
    const r = await fileExport.saveAndOpen(Uint8Array.from(bytes), fileName);
    if (r.ok) return { ok: true, value: r.value };
    return {
      ok: false,
      code: r.error.code,
      path: r.error.context.path,
      cause: String(r.error.cause),
    };
  };
}
