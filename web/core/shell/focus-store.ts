import { create } from 'zustand';

// While focused the shell leaves the sidebar out so the page can use the whole width.
export interface FocusState {
  focused: boolean;
  setFocused: (value: boolean) => void;
}

export const useFocusStore = create<FocusState>()((set) => ({
  focused: false,
  setFocused: (focused) => set({ focused }),
}));
