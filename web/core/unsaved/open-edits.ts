// Field sets open in their editors. What is typed there reaches the page's store only on
// "Xong", so an open edit whose text differs from its document is unsaved work of the page
// it belongs to: the quit guard, the open-draft guard and the savers must see it.
import { createStore } from 'zustand/vanilla';
import type { DirtySourceKey } from './dirty-sources';

export interface OpenEdit {
  readonly source: DirtySourceKey | null;
  /** Takes the edit's current text into its document, as "Xong" does. */
  commit(): void;
}

export interface OpenEditsState {
  /** The open edits whose text differs from their documents. */
  changed: ReadonlySet<OpenEdit>;
}

export const openEditsStore = createStore<OpenEditsState>(() => ({ changed: new Set() }));

const open = new Set<OpenEdit>();

export interface OpenEditHandle {
  setChanged(changed: boolean): void;
  /** False once the edit was closed, or the page stores were reset under it. */
  isOpen(): boolean;
  close(): void;
}

function markChanged(edit: OpenEdit, changed: boolean): void {
  const current = openEditsStore.getState().changed;
  if (current.has(edit) === changed) return;
  const next = new Set(current);
  if (changed) next.add(edit);
  else next.delete(edit);
  openEditsStore.setState({ changed: next });
}

/** Tracks an edit from its start until `close`. */
export function openEdit(edit: OpenEdit): OpenEditHandle {
  open.add(edit);
  return {
    setChanged(changed) {
      if (open.has(edit)) markChanged(edit, changed);
    },
    isOpen: () => open.has(edit),
    close() {
      open.delete(edit);
      markChanged(edit, false);
    },
  };
}

/** Whether an open edit (of the given source, or of any) holds text not in its document. */
export function hasChangedEdits(source?: DirtySourceKey): boolean {
  for (const edit of openEditsStore.getState().changed) {
    if (source === undefined || edit.source === source) return true;
  }
  return false;
}

/** The sources that have changed open edits, in no particular order. */
export function sourcesWithChangedEdits(): DirtySourceKey[] {
  const keys = new Set<DirtySourceKey>();
  for (const edit of openEditsStore.getState().changed) if (edit.source) keys.add(edit.source);
  return [...keys];
}

/** Before a save: every changed open edit of the source is committed into its document. */
export function commitChangedEdits(source: DirtySourceKey): void {
  for (const edit of [...openEditsStore.getState().changed]) {
    if (edit.source === source) edit.commit();
  }
}

/**
 * Sign-out or another user: the edits belong to work that is being dropped, so they are
 * no longer tracked and their editors, when they go, do not write into the fresh stores.
 */
export function resetOpenEdits(): void {
  open.clear();
  openEditsStore.setState({ changed: new Set() });
}
