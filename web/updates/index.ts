export { createUpdateController, installFailureText } from './update-controller';
export type {
  UpdateController,
  UpdateControllerOptions,
  UpdatePhase,
  UpdateState,
} from './update-controller';
export { noopUpdaterPort } from './updater-port';
export type { UpdateHandle, UpdateInfo, UpdaterPort } from './updater-port';
export { isOlder } from './version';
export { fetchMinAppVersion } from './min-app-version';
export { UpdateGate } from './update-gate';
export type { UpdateGateProps } from './update-gate';
export { VersionSection } from './version-section';
