import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import app from './config/app.json';

const root = fileURLToPath(new URL('./web', import.meta.url));
const outDir = fileURLToPath(new URL('./dist', import.meta.url));
const metaFile =
  process.env.MENTARO_META_FILE ?? fileURLToPath(new URL('./dist.meta.json', import.meta.url));

// A release build talks to the real service; any other build is a development build.
const release = process.env.MENTARO_PROFILE === 'release';

// A release sends passwords and tokens to the service, so only over HTTPS; the loopback
// development address is for development builds.
if (release && !/^https:\/\/[^\s/]+/.test(app.service.origin.trim())) {
  throw new Error(`a release build needs an https:// service origin, got "${app.service.origin}"`);
}

// Records which identity the page was built with, so the native embedding step can
// refuse a page bundle built from another version.
function pageMeta(): Plugin {
  return {
    name: 'mentaro-page-meta',
    apply: 'build',
    closeBundle() {
      writeFileSync(metaFile, JSON.stringify({ version: app.version, release }) + '\n');
    },
  };
}

// The build names the entry script before its style sheet; the sheet goes first. When the
// script starts before the sheet has been taken in, the font set knows none of the interface's
// faces and the first render waits a frame longer for them.
function stylesBeforeScript(): Plugin {
  return {
    name: 'mentaro-styles-before-script',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const sheets = html.match(/[ \t]*<link rel="stylesheet"[^>]*>\n?/g) ?? [];
        const rest = sheets.reduce((page, sheet) => page.replace(sheet, ''), html);
        return rest.replace(/[ \t]*<script type="module"/, (script) => sheets.join('') + script);
      },
    },
  };
}

export default defineConfig({
  root,
  base: '/',
  plugins: [react(), pageMeta(), stylesBeforeScript()],
  define: {
    __MENTARO_RELEASE__: JSON.stringify(release),
    // Only the test build of the program's page has this on; elsewhere the code is dropped.
    __MENTARO_TEST_HOOKS__: JSON.stringify(process.env.MENTARO_TEST_HOOKS === '1' && !release),
  },
  // Vietnamese text in the scripts is written as \u escapes: a script with any wider character
  // is kept by the engine at two bytes a character, the entry's 450 KB as 900 KB.
  esbuild: { charset: 'ascii' },
  server: { port: 1420, strictPort: true },
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    // Every file is served from the program's own table; nothing is inlined as data.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
  },
});
