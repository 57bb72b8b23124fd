// Until updates exist there is nothing to gate: the content shows as it is. The real gate
// takes the same inputs, including the quit handler of its blocking screen.
import type { ReactNode } from 'react';
import type { UpdatesSeam } from '../seams';

export interface UpdateGateProps {
  updates: UpdatesSeam;
  onQuit: () => void;
  children: ReactNode;
}

export function UpdateGate({ children }: UpdateGateProps) {
  return <>{children}</>;
}
