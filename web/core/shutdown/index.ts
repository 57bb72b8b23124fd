export { QuitGuard } from './quit-guard';
export type { QuitGuardProps, QuitRequest } from './quit-guard';
export {
  createShutdownCoordinator,
  withTimeout,
  DEFAULT_STEP_TIMEOUT_MS,
} from './shutdown-coordinator';
export type {
  CloseOutcome,
  CloseReason,
  ShutdownCoordinator,
  ShutdownCoordinatorOptions,
  ShutdownStep,
} from './shutdown-coordinator';
export { detectPlatform, isQuitShortcut, shortcutReason } from './quit-shortcut';
export type { Platform, QuitKeyEvent } from './quit-shortcut';
