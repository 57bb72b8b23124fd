// The application itself: boot, the first screen's reads, then the first render.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './core/app/app-root';
import { bootApp } from './core/boot';
import { readFirstScreen } from './core/app/shell-reads';
import { showBootFailure } from './core/boot-failure';
import { exposeFileExport, installTestHooks } from './core/test-hooks';

/** Renders once boot, the first screen's reads and the interface's faces are done. */
export function startApp(root: HTMLElement, fontsReady: Promise<void>): void {
  if (__MENTARO_TEST_HOOKS__) installTestHooks();
  bootApp().then(
    async (services) => {
      await readFirstScreen(services);
      await fontsReady;
      if (__MENTARO_TEST_HOOKS__) exposeFileExport(services.fileExport);
      createRoot(root).render(
        <StrictMode>
          <AppRoot services={services} />
        </StrictMode>,
      );
    },
    (failure: unknown) => showBootFailure(root, failure),
  );
}
