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

const release = __MENTARO_RELEASE__;

// A release build talks to the real service; a development build runs the offline demo
// unless told otherwise, and points at the local service when switched to "http".
export const BUILD_ENV: Readonly<BuildEnv> = Object.freeze({
  BASE_URL: '/',
  MODE: release ? 'production' : 'development',
  DEV: !release,
  PROD: release,
  SSR: false,
  GENERATOR: release ? 'http' : undefined,
  API_BASE_URL: release ? SERVICE_ORIGIN : SERVICE_DEV_ORIGIN,
  TARGET_PLATFORM: 'linux',
  TARGET_FAMILY: 'unix',
  TARGET_ARCH: 'x86_64',
  TARGET_PLATFORM_VERSION: '',
  TARGET_TRIPLE: 'x86_64-unknown-linux-gnu',
});

export type ServiceMode = 'http' | 'mock';

export function serviceMode(env: Pick<BuildEnv, 'GENERATOR' | 'PROD'>): ServiceMode {
  if (env.GENERATOR === 'http' || env.GENERATOR === 'mock') return env.GENERATOR;
  return env.PROD ? 'http' : 'mock';
}

export function serviceBaseUrl(env: Pick<BuildEnv, 'API_BASE_URL'>): string {
  const url = env.API_BASE_URL?.trim() ?? '';
  return url === '' ? SERVICE_DEV_ORIGIN : url;
}
