// The shell's own stores and the reset of every page store on sign-out or a change of user.
import { create } from 'zustand';
import { useFocusStore } from '../shell/focus-store';
import type { Logger } from '../logger';
import { reset as resetDirtySources, setDirty } from '../unsaved/dirty-sources';
import type { ShellProfile } from './profile-seam';

export interface ProfileState {
  status: 'loading' | 'ready';
  profile: ShellProfile | null;
  setProfile: (profile: ShellProfile | null) => void;
}

export const useProfileStore = create<ProfileState>()((set) => ({
  status: 'loading',
  profile: null,
  setProfile: (profile) => set({ profile, status: 'ready' }),
}));

/**
 * What the shell does once the profile dialog reports a saved profile: every screen shows
 * it at once, and the form's unsaved flag goes.
 */
export function recordSavedProfile(profile: ShellProfile, logger: Logger): void {
  useProfileStore.getState().setProfile(profile);
  setDirty('profile', false);
  logger.info('profile-saved');
}

export interface SidebarState {
  sidebarCollapsed: boolean;
  setSidebarCollapsed: (value: boolean) => void;
}

export const useSidebarStore = create<SidebarState>()((set) => ({
  sidebarCollapsed: false,
  setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
}));

export const SIDEBAR_COLLAPSED_KEY = 'ui.sidebarCollapsed';

/**
 * Stores owned by feature modules, reset after the shell's own in this fixed order. The
 * features register themselves, since core code does not import them.
 */
export type PageStoreName = 'lesson-plan' | 'editing-count' | 'exam';
const PAGE_STORE_ORDER: readonly PageStoreName[] = ['lesson-plan', 'editing-count', 'exam'];
const pageStoreResets = new Map<PageStoreName, () => void>();

export function registerPageStoreReset(name: PageStoreName, reset: () => void): void {
  pageStoreResets.set(name, reset);
}

export function resetUiStores(): void {
  useProfileStore.setState({ status: 'loading', profile: null });
  useSidebarStore.setState({ sidebarCollapsed: false });
  resetDirtySources();
  useFocusStore.setState({ focused: false });
  for (const name of PAGE_STORE_ORDER) pageStoreResets.get(name)?.();
}
