// The entry is small on purpose. It asks at once for all the first screen waits on: the
// shell's modules and the settings file, the interface's faces, and the application's own
// script, the bulk of the page. Each then travels while the others are read and evaluated;
// in one large entry the settings file was asked for only once all of it had been evaluated.
import './core/native/early-shell';
import { interfaceFontsReady } from './core/ui/early-fonts';
import './assets/fonts.css';
import './assets/base.css';
import { showBootFailure } from './core/boot-failure';

const root = document.getElementById('root')!;

import('./start-app').then(
  ({ startApp }) => startApp(root, interfaceFontsReady),
  (failure: unknown) => showBootFailure(root, failure),
);
