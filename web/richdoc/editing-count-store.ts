import { create } from 'zustand';
import { registerPageStoreReset } from '../core/app/ui-stores';

/** How many field sets are being edited; exports wait while it is above 0. */
export interface EditingCountState {
  count: number;
  add: (delta: number) => void;
}

export const useEditingCountStore = create<EditingCountState>()((set) => ({
  count: 0,
  add: (delta) => set((s) => ({ count: Math.max(0, s.count + delta) })),
}));

/** Back to 0 when the signed-in user changes or signs out. */
export function resetEditingCount(): void {
  useEditingCountStore.setState({ count: 0 });
}

// The shell resets every page store on sign-out; it does not import features itself.
registerPageStoreReset('editing-count', resetEditingCount);

export function isAnyFieldEditing(): boolean {
  return useEditingCountStore.getState().count > 0;
}
