// Until sign-in exists: the fixed session is always signed in, so the gate only has to wait
// for it and then show its content.
import { useSyncExternalStore, type ReactNode } from 'react';
import type { SessionSeam } from '../seams';
import { BusyLine } from './busy-line';

export interface SignInGateProps {
  auth: SessionSeam;
  children: ReactNode;
}

export function SignInGate({ auth, children }: SignInGateProps) {
  const state = useSyncExternalStore(auth.subscribe, auth.getState);
  if (state.status === 'loading') return <BusyLine text="Đang mở…" />;
  if (state.status === 'signedOut' && !state.expired) return null;
  return <>{children}</>;
}
