import { defineConfig } from 'vitest/config';

// Flows in the real program window (build/mentaro, driven by WebKit's WebDriver under
// the current DISPLAY). Build the program first.
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/native-*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
