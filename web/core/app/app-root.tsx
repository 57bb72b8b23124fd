// The top of the page: services, update gate and quit guard, router, sign-in gate, the
// account's own storage and the routes, nested in that order.
import { useCallback, useEffect, useRef } from 'react';
import { HashRouter, MemoryRouter } from 'react-router';
import { AuthGate } from '../../account/auth-gate';
import { ServicesContext, type Services } from '../services';
import { QuitGuard, type QuitRequest } from '../shutdown';
import '../ui';
import { AccountScopedStorage } from './account-scoped-storage';
import { AppRoutes } from './app-routes';
import { NumberedEntries } from './entry-index';
import { SettingsSetAsideNotice } from './settings-set-aside-notice';
import { resetUiStores } from './ui-stores';
import { UpdateGate } from '../../updates/update-gate';

export interface AppRootProps {
  services: Services;
  /** "memory" for tests; anything else means the hash router. */
  router?: 'hash' | 'memory';
  initialPath?: string;
}

export function AppRoot({ services, router = 'hash', initialPath = '/' }: AppRootProps) {
  const quit = useRef<QuitRequest | null>(null);
  const onQuitReady = useCallback((request: QuitRequest | null) => {
    quit.current = request;
  }, []);
  const onUpdateQuit = useCallback(() => quit.current?.('update-required-quit'), []);

  // Once for the life of the root, even when start-up work runs twice; not gated by sign-in.
  const checked = useRef(false);
  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    void services.updates.checkOnStart();
  }, [services]);

  useEffect(() => {
    const { auth } = services;
    let known = auth.getState().user?.id;
    return auth.subscribe(() => {
      const state = auth.getState();
      if (state.status === 'signedOut' && !state.expired) resetUiStores();
      else if (
        state.status === 'signedIn' &&
        known !== undefined &&
        state.user &&
        state.user.id !== known
      ) {
        resetUiStores();
      }
      if (state.user) known = state.user.id;
    });
  }, [services]);

  const routes = (
    <AuthGate session={services.auth}>
      <AccountScopedStorage services={services}>
        <AppRoutes />
      </AccountScopedStorage>
    </AuthGate>
  );

  return (
    <ServicesContext.Provider value={services}>
      <UpdateGate updates={services.updates} onQuit={onUpdateQuit}>
        {router === 'memory' ? (
          <MemoryRouter initialEntries={[initialPath]}>{routes}</MemoryRouter>
        ) : (
          <HashRouter>
            <NumberedEntries />
            {routes}
          </HashRouter>
        )}
      </UpdateGate>
      <QuitGuard services={services} onQuitReady={onQuitReady} />
      <SettingsSetAsideNotice setAside={services.storage.setAside} />
    </ServicesContext.Provider>
  );
}
