/// <reference types="vite/client" />

/** True in a release build (the real service); false in development builds. */
declare const __MENTARO_RELEASE__: boolean;

interface ImportMetaEnv {
  /** Service mode of a development build: "http" or "mock"; ignored by a release build. */
  readonly VITE_GENERATOR?: string;
  /** Service address of a development build in "http" mode. */
  readonly VITE_API_BASE_URL?: string;
}

/** True only in the page built into the program's test binary (window tests). */
declare const __MENTARO_TEST_HOOKS__: boolean;
