// Builds every long-lived service in a fixed order and hands one Services record to the
// application root. Modules that talk to the shell are loaded only in the native runtime.
import type { HttpTransport, UpdateRequired } from '../api/client';
import { apiBaseUrl, generatorMode, selectGenerators } from '../api/generator-selection';
import { createAccountClient, platformTransport } from '../api/service-clients';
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
import { fixedSession, noSessionTokens } from './seams';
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

export function defaultBootEnvironment(): BootEnvironment {
  return {
    native: isNativeRuntime(),
    ids: randomIds,
    clock: systemClock,
    buildEnv: BUILD_ENV,
    fetch: platformTransport,
    openNativeStorage: async () =>
      (await import('./storage/store-file-adapter')).createStoreFileAdapter('settings.json'),
    openBrowserStorage: () => createLocalStorageAdapter(),
    nativeWindowControl: async (logger) =>
      (await import('./window-control-native')).createNativeWindowControl({ logger }),
    nativeUpdaterPort: async () => {
      const [{ createNativeUpdaterPort }, bridge] = await Promise.all([
        import('../updates/native-port'),
        import('./native/bridge'),
      ]);
      return createNativeUpdaterPort(bridge);
    },
    nativeInvoke: async () => (await import('./native/bridge')).invoke,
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

  // 5. Transport, version and build settings; the service mode.
  const { fetch, buildEnv } = env;
  const mode = generatorMode(buildEnv);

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

  // 8.
  const onUpdateRequired: UpdateRequired = (minVersion, requestId) =>
    updates.require(minVersion, requestId);

  // 9. Session: a fixed signed-in teacher until sign-in exists.
  const auth = fixedSession();
  await auth.init();

  // 10. Generators. The fixed session holds no token, so in "http" mode every generation
  // call fails as a missing session until sign-in exists.
  const generators = selectGenerators(buildEnv, {
    fetch,
    ids,
    appVersion: APP_VERSION,
    auth: noSessionTokens,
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
