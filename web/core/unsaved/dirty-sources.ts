// Which places hold work that would be lost, and how to save each of them before the
// session's work is ended or replaced (quit, sign-out, update).
import { createStore } from 'zustand/vanilla';
import { hasChangedEdits, resetOpenEdits, sourcesWithChangedEdits } from './open-edits';

export type DirtySourceKey = 'lesson-plan' | 'exam' | 'profile';

export interface DirtySourcesState {
  /** In the order in which the sources first reported. */
  sources: Map<DirtySourceKey, boolean>;
}

export const dirtySourcesStore = createStore<DirtySourcesState>(() => ({ sources: new Map() }));

export function setDirty(key: DirtySourceKey, dirty: boolean): void {
  const { sources } = dirtySourcesStore.getState();
  if (sources.get(key) === dirty) return;
  const next = new Map(sources);
  next.set(key, dirty);
  dirtySourcesStore.setState({ sources: next });
}

/** Empties the flags (sign-out, or another user signs in). */
export function reset(): void {
  dirtySourcesStore.setState({ sources: new Map() });
  resetOpenEdits();
}

/** A source is dirty by its flag, or while one of its open editors holds changed text. */
function isDirty(key: DirtySourceKey, flag: boolean | undefined): boolean {
  return flag === true || hasChangedEdits(key);
}

export function anyDirty(): boolean {
  return [...dirtySourcesStore.getState().sources.values()].some(Boolean) || hasChangedEdits();
}

/** Completes with true once the source is saved; false or a failure means it is not. */
export type Saver = () => Promise<boolean>;

const savers = new Map<DirtySourceKey, Saver>();

export function registerSaver(key: DirtySourceKey, saver: Saver): () => void {
  savers.set(key, saver);
  return () => {
    // A page that registered a newer saver must not lose it to an older clean-up.
    if (savers.get(key) === saver) savers.delete(key);
  };
}

export type SaveAllResult = { ok: true } | { ok: false; failed: DirtySourceKey[] };

export async function saveAllDirty(): Promise<SaveAllResult> {
  const failed: DirtySourceKey[] = [];
  const { sources } = dirtySourcesStore.getState();
  const keys = [...sources.keys()];
  for (const key of sourcesWithChangedEdits()) if (!sources.has(key)) keys.push(key);
  for (const key of keys) {
    if (!isDirty(key, sources.get(key))) continue;
    const saver = savers.get(key);
    let saved = false;
    if (saver) {
      try {
        saved = (await saver()) === true;
      } catch {
        saved = false;
      }
    }
    if (!saved) failed.push(key);
  }
  return failed.length === 0 ? { ok: true } : { ok: false, failed };
}
