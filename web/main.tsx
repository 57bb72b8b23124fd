// First of all: in the program's window the shell's modules and settings are asked for now.
import './core/native/early-shell';
import { interfaceFontsReady } from './core/ui/early-fonts';
import './assets/fonts.css';
import './assets/base.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './core/app/app-root';
import { bootApp } from './core/boot';
import { readFirstScreen } from './core/app/shell-reads';
import { showBootFailure } from './core/boot-failure';
import { exposeFileExport, installTestHooks } from './core/test-hooks';

const root = document.getElementById('root')!;

if (__MENTARO_TEST_HOOKS__) installTestHooks();

bootApp().then(
  async (services) => {
    await readFirstScreen(services);
    await interfaceFontsReady;
    if (__MENTARO_TEST_HOOKS__) exposeFileExport(services.fileExport);
    createRoot(root).render(
      <StrictMode>
        <AppRoot services={services} />
      </StrictMode>,
    );
  },
  (failure: unknown) => showBootFailure(root, failure),
);
