// Builds every long-lived service in a fixed order and hands one Services record to the
// application root. Modules that talk to the shell are loaded only in the native runtime.
import { createAuthApi } from '../account/auth-api';
import { createDemoAuthApi } from '../account/demo-auth-api';
import { createGoogleSignIn } from '../account/google-sign-in';
import { createSessionManager } from '../account/session';
import { createKeyringVault, createStoreVault } from '../account/vault';
import type { HttpTransport, UpdateRequired } from '../api/client';
import { apiBaseUrl, generatorMode, selectGenerators } from '../api/generator-selection';
import { createAccountClient, platformTransport } from '../api/service-clients';
import { settingsFile, shellModules } from './native/early-shell';
import { fetchMinAppVersion } from '../updates/min-app-version';
import { createUpdateController } from '../updates/update-controller';
import { noopUpdaterPort, type UpdaterPort } from '../updates/updater-port';
import { createBrowserFileExport } from '../export/browser-file-export';
import { createNativeFileExport, type Invoke } from '../export/native-file-export';
import { APP_VERSION, BUILD_ENV, type BuildEnv } from './build-env';
import { systemClock, type Clock } from './clock';
import { loadSampleHistory } from './history/history-item';
import { randomIds, type Ids } from './ids';
import { createLogger, type Logger } from './logger';
import { isNativeRuntime } from './native/runtime';

import type { Services } from './services';
import { createLocalStorageAdapter } from './storage/local-storage-adapter';
import type { StorageAdapter } from './storage/storage-adapter';
import { browserWindowControl, type WindowControl } from './window-control';

/** The `runtime` word of `app-boot` inside the program's own window. */
export const NATIVE_RUNTIME_WORD = 'native';

export interface BootEnvironment {
  native: boolean;
  ids: Ids;
  clock: Clock;
  buildEnv: Readonly<BuildEnv>;
  /** The web view's own HTTP fetch. */
  fetch: HttpTransport;
  /** Receives each log line; the console by default. */
  logSink?: (line: string) => void;
  openNativeStorage: () => Promise<StorageAdapter>;
  openBrowserStorage: () => StorageAdapter;
  /** The logger receives refusals of the close-request subscription. */
  nativeWindowControl: (logger: Logger) => Promise<WindowControl>;
  nativeUpdaterPort: () => Promise<UpdaterPort>;
  /** The page-to-native command call; loaded only in the native runtime. */
  nativeInvoke: () => Promise<Invoke>;
}

/** The build settings, or in the test build of the program the service a window test names. */
function buildEnvOfPage(): Readonly<BuildEnv> {
  if (!__MENTARO_TEST_HOOKS__) return BUILD_ENV;
  const service = new URLSearchParams(globalThis.location?.search ?? '').get('e2e-service');
  return service ? { ...BUILD_ENV, GENERATOR: 'http', API_BASE_URL: service } : BUILD_ENV;
}

export function defaultBootEnvironment(): BootEnvironment {
  const native = isNativeRuntime();
  // The shell's modules and the settings file were asked for as the page's script began;
  // every step that needs one waits for the same single request.
  const shell = shellModules;
  return {
    native,
    ids: randomIds,
    clock: systemClock,
    buildEnv: buildEnvOfPage(),
    fetch: platformTransport,
    openNativeStorage: settingsFile,
    openBrowserStorage: () => createLocalStorageAdapter(),
    nativeWindowControl: async (logger) => (await shell()).createNativeWindowControl({ logger }),
    nativeUpdaterPort: async () => {
      const modules = await shell();
      return modules.createNativeUpdaterPort(modules);
    },
    nativeInvoke: async () => (await shell()).invoke,
  };
}

export function bootApp(): Promise<Services> {
  return bootWith(defaultBootEnvironment());
}

export async function bootWith(env: BootEnvironment): Promise<Services> {
  // 1. The run's logger with one request id per page load; the runtime.
  const { ids, clock, native } = env;
  const logger = createLogger({
    requestId: ids.next(),
    sink: env.logSink,
    now: () => clock.now(),
  });

  // 2.
  logger.info('app-boot', { runtime: native ? NATIVE_RUNTIME_WORD : 'browser' });

  // 3. Root storage; the settings file must be open before anything reads it.
  const storage = native ? await env.openNativeStorage() : env.openBrowserStorage();

  // 4. File export: the native save-and-open over the root storage, or a browser download.
  const fileExport = native
    ? createNativeFileExport(await env.nativeInvoke(), storage)
    : createBrowserFileExport();

  // 5. Transport, version and build settings; the service mode; the command call.
  const { fetch, buildEnv } = env;
  const mode = generatorMode(buildEnv);
  const invoke = native ? await env.nativeInvoke() : undefined;

  // 6. Account clients: short calls, each with the update-required callback it is given.
  const accountClient = (onUpdateRequired?: UpdateRequired) =>
    createAccountClient({
      baseUrl: apiBaseUrl(buildEnv),
      fetch,
      ids,
      appVersion: APP_VERSION,
      onUpdateRequired,
    });

  // 7. Update controller, before the session, so that a requirement met while signing in
  // already raises the update screen. The health query's own client has no callback.
  let port: UpdaterPort = noopUpdaterPort;
  if (native) {
    try {
      port = await env.nativeUpdaterPort();
    } catch (e) {
      logger.error('updater-init-failed', { cause: e });
    }
  }
  const updates = createUpdateController({
    port,
    currentVersion: APP_VERSION,
    logger,
    minVersion: mode === 'http' ? () => fetchMinAppVersion(accountClient()) : undefined,
    beforeInstall: () => storage.flush(),
  });

  // 8. A service that demands a newer version raises the update screen.
  const onUpdateRequired: UpdateRequired = (minVersion, requestId) =>
    updates.require(minVersion, requestId);

  // 9. Session: the stored sign-in is read before the first render.
  const vault = invoke ? createKeyringVault(invoke, storage, logger) : createStoreVault(storage);
  const auth = createSessionManager({
    api:
      mode === 'mock'
        ? createDemoAuthApi(undefined, async () => (await vault.load())?.user ?? null)
        : createAuthApi(accountClient(onUpdateRequired)),
    vault,
    logger,
    google: invoke ? createGoogleSignIn(invoke) : undefined,
  });
  await auth.init();

  // 10. Generators, which take their access tokens from the session.
  const generators = selectGenerators(buildEnv, {
    fetch,
    ids,
    appVersion: APP_VERSION,
    auth,
    onUpdateRequired,
  });
  const lessonPlanGenerator = generators.lessonPlan;
  const examQuestionGenerator = generators.exam;

  // 11.
  logger.info('generator-selected', { mode: generators.mode, baseUrl: generators.baseUrl ?? '' });

  // 12. Assemble, in member order; the window comes last.
  const windowControl = native ? await env.nativeWindowControl(logger) : browserWindowControl;
  return {
    storage,
    clock,
    ids,
    logger,
    loadHistory: loadSampleHistory,
    windowControl,
    lessonPlanGenerator,
    examQuestionGenerator,
    fileExport,
    auth,
    updates,
  };
}
