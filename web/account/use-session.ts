import { useSyncExternalStore } from 'react';
import type { SessionManager, SessionState } from './session';

/** The session's state for a screen, redrawn on every change. */
export function useSession(session: Pick<SessionManager, 'getState' | 'subscribe'>): SessionState {
  return useSyncExternalStore(session.subscribe, session.getState);
}
