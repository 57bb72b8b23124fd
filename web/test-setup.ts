import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// findBy… and waitFor give up after this long. The default second is too short on a machine
// busy with parallel builds, and a longer wait costs a passing test nothing.
configure({ asyncUtilTimeout: 10_000 });
