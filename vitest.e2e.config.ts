import { defineConfig } from 'vitest/config';

// Browser flows against the built page in headless Chromium. The page is built once and
// served by `vite preview`. Flows in the real program window have their own config.
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/**/*.e2e.test.ts'],
    exclude: ['e2e/native-*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    globalSetup: ['e2e/global-setup.ts'],
    fileParallelism: false,
  },
});
