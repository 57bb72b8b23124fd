/// <reference types="vite/client" />

/** True in a release build (the real service); false in development builds. */
declare const __MENTARO_RELEASE__: boolean;
