// Handles for the window tests of the program's test binary. Only its page is built with
// them; the shipped page does not contain this module.
import { invoke } from './native/bridge';
import { setDirty, type DirtySourceKey } from './unsaved/dirty-sources';

export interface TestHooks {
  setDirty(key: DirtySourceKey, dirty: boolean): void;
  /** The page's own command call, as its features make it. */
  invoke: typeof invoke;
}

export function installTestHooks(): void {
  const hooks: TestHooks = { setDirty, invoke };
  (globalThis as unknown as { __MENTARO_TEST__: TestHooks }).__MENTARO_TEST__ = hooks;
}
