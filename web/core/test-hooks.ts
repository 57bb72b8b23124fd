// Handles for the window tests of the program's test binary. Only its page is built with
// them; the shipped page does not contain this module.
import { setDirty, type DirtySourceKey } from './unsaved/dirty-sources';

export interface TestHooks {
  setDirty(key: DirtySourceKey, dirty: boolean): void;
}

export function installTestHooks(): void {
  const hooks: TestHooks = { setDirty };
  (globalThis as unknown as { __MENTARO_TEST__: TestHooks }).__MENTARO_TEST__ = hooks;
}
