// Constants fixed when the page is built; nothing here is read from a file at run time.
import { APP_VERSION as IDENTITY_VERSION, SERVICE_DEV_ORIGIN, SERVICE_ORIGIN } from './identity';

/** The one application version, shared with the native build through the identity file. */
export const APP_VERSION: string = IDENTITY_VERSION;

export interface BuildEnv {
  BASE_URL: string;
  MODE: string;
  DEV: boolean;
  PROD: boolean;
  SSR: boolean;
  /** Service mode setting: "http" or "mock"; anything else falls back by `PROD`. */
  GENERATOR?: string;
  API_BASE_URL?: string;
  TARGET_PLATFORM: string;
  TARGET_FAMILY: string;
  TARGET_ARCH: string;
  TARGET_PLATFORM_VERSION: string;
  TARGET_TRIPLE: string;
}

/** The build-time settings a person may give a development build. */
export interface BuildSettings {
  VITE_GENERATOR?: string;
  VITE_API_BASE_URL?: string;
}

// A release build always talks to the real service and ignores the settings. A development
// build runs the offline demo unless VITE_GENERATOR switches it to "http" (for the local fake
// service), at VITE_API_BASE_URL or else the development address. The mode rule itself lives
// with the generator selection, so an unknown VITE_GENERATOR falls back by the build kind.
export function buildEnvFor(release: boolean, settings: BuildSettings): Readonly<BuildEnv> {
  return Object.freeze({
    BASE_URL: '/',
    MODE: release ? 'production' : 'development',
    DEV: !release,
    PROD: release,
    SSR: false,
    GENERATOR: release ? 'http' : settings.VITE_GENERATOR,
    API_BASE_URL: release ? SERVICE_ORIGIN : (settings.VITE_API_BASE_URL ?? SERVICE_DEV_ORIGIN),
    TARGET_PLATFORM: 'linux',
    TARGET_FAMILY: 'unix',
    TARGET_ARCH: 'x86_64',
    TARGET_PLATFORM_VERSION: '',
    TARGET_TRIPLE: 'x86_64-unknown-linux-gnu',
  });
}

export const BUILD_ENV: Readonly<BuildEnv> = buildEnvFor(__MENTARO_RELEASE__, import.meta.env);
