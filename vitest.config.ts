import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  define: { __MENTARO_RELEASE__: 'false', __MENTARO_TEST_HOOKS__: 'false' },
  test: {
    root: '.',
    include: ['web/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['web/test-setup.ts'],
    // Above the 10 s that findBy… may wait (web/test-setup.ts), so a slow find fails as a find.
    testTimeout: 30_000,
  },
});
