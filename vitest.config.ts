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
  },
});
