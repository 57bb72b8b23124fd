import { defineConfig } from 'vitest/config';

// The restart race (bench/restart-race.sh): starts of the real program racing its failed
// restarts. Long; not part of the test suite.
export default defineConfig({
  test: {
    root: '.',
    include: ['bench/restart-race.run.ts'],
    environment: 'node',
    testTimeout: 60 * 60 * 1000,
  },
});
