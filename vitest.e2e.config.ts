import { defineConfig } from 'vitest/config';

// Browser flows against the built page in headless Chromium, and flows that drive the
// real program window. The page is built once and served by `vite preview`.
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    globalSetup: ['e2e/global-setup.ts'],
    fileParallelism: false,
  },
});
