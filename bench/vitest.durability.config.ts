import { defineConfig } from 'vitest/config';

// The durability run (bench/durability.sh): the real program killed again and again while
// its page writes settings. Long; not part of the test suite.
export default defineConfig({
  test: {
    root: '.',
    include: ['bench/durability.run.ts'],
    environment: 'node',
    testTimeout: 4 * 60 * 60 * 1000,
  },
});
