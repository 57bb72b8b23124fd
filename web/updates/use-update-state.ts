import { useSyncExternalStore } from 'react';
import type { UpdateController, UpdateState } from './update-controller';

/** The controller's state; the component renders again on every change. */
export function useUpdateState(updates: UpdateController): UpdateState {
  return useSyncExternalStore(updates.subscribe, updates.getState, updates.getState);
}
