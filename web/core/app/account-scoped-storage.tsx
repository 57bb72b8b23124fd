import {
  Fragment,
  useLayoutEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { failureText } from '../logger';
import { ServicesContext, type Services } from '../services';
import type { StorageAdapter } from '../storage/storage-adapter';
import { Button } from '../ui';
import { openAccountStorage, openedAccountStorage } from './account-scope';
import { BusyLine } from './busy-line';

const MIGRATION_FAILED_TEXT =
  'Chưa chuyển được dữ liệu cũ trên máy sang tài khoản này. Dữ liệu vẫn còn nguyên — thử lại sau ít giây.';

type ScopeState =
  | { userId: string; status: 'ready'; storage: StorageAdapter }
  | { userId: string; status: 'failed' }
  | null;

export interface AccountScopedStorageProps {
  services: Services;
  children: ReactNode;
}

/** Shows its content only under the signed-in account's own view of the storage. */
export function AccountScopedStorage({ services, children }: AccountScopedStorageProps) {
  const { storage: root, logger, auth } = services;
  const userId = useSyncExternalStore(auth.subscribe, () => auth.getState().user?.id);
  // Opened already (on a signed-in start, before the first render): ready at once.
  const [state, setState] = useState<ScopeState>(() => {
    const opened = userId === undefined ? undefined : openedAccountStorage(root, userId);
    return opened ? { userId: userId!, status: 'ready', storage: opened } : null;
  });
  const [attempt, setAttempt] = useState(0);

  // Started as the component is committed, not after the browser's next paint.
  useLayoutEffect(() => {
    if (userId === undefined) return;
    let live = true;
    openAccountStorage(root, userId, logger).then(
      (storage) => {
        // The same storage as shown already keeps the same state: no second render.
        if (live) {
          setState((known) =>
            known?.status === 'ready' && known.userId === userId && known.storage === storage
              ? known
              : { userId, status: 'ready', storage },
          );
        }
      },
      (failure: unknown) => {
        logger.error('legacy-data-migrate-failed', { error: failureText(failure) });
        if (live) setState({ userId, status: 'failed' });
      },
    );
    return () => {
      live = false;
    };
  }, [root, logger, userId, attempt]);

  const current = state !== null && state.userId === userId ? state : null;
  const scopedStore = current?.status === 'ready' ? current.storage : null;
  const scoped = useMemo(
    () => (scopedStore ? { ...services, storage: scopedStore } : null),
    [services, scopedStore],
  );

  if (userId === undefined || current === null) return <BusyLine text="Đang mở…" revealLate />;
  if (current.status === 'failed' || scoped === null) {
    // Stays while a retry runs: the busy line does not come back.
    return (
      <div className="kx-scope-failure" role="alert">
        <p>{MIGRATION_FAILED_TEXT}</p>
        <Button variant="secondary" onClick={() => setAttempt((n) => n + 1)}>
          Thử lại
        </Button>
      </div>
    );
  }
  return (
    <ServicesContext.Provider value={scoped}>
      {/* Bound to one account: a change of user builds everything below anew. */}
      <Fragment key={userId}>{children}</Fragment>
    </ServicesContext.Provider>
  );
}
