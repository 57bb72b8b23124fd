import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Measurement scripts: they print their figures and assert nothing about timing.
export default defineConfig({
  plugins: [react()],
  define: { __MENTARO_RELEASE__: 'false', __MENTARO_TEST_HOOKS__: 'false' },
  test: {
    root: '.',
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
