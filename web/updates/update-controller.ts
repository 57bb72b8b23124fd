// The update state of the page: what a check found, the service's minimum version, and the
// download-install-restart run. Every operation catches its own failures; checks only log,
// an install attempt shows its failure text.
import { SERVICE_ORIGIN } from '../core/identity';
import type { Logger } from '../core/logger';
import { UpdateFailure, type UpdateFailureCode } from './update-failure';
import type { UpdateHandle, UpdateInfo, UpdaterPort } from './updater-port';
import { isOlder } from './version';

export type UpdatePhase =
  | 'idle'
  | 'checking'
  | 'available'
  | 'upToDate'
  | 'checkFailed'
  | 'downloading'
  | 'restarting'
  | 'failed';

export interface UpdateState {
  readonly currentVersion: string;
  readonly selfUpdate: boolean;
  readonly phase: UpdatePhase;
  readonly info: UpdateInfo | null;
  /** 0 to 100; null while the total size is unknown. */
  readonly percent: number | null;
  readonly error: string | null;
  readonly dismissed: boolean;
  /** Once true, true for the life of the page. */
  readonly required: boolean;
  readonly minVersion: string | null;
}

export interface UpdateController {
  getState(): UpdateState;
  subscribe(listener: () => void): () => void;
  checkOnStart(): Promise<void>;
  checkNow(): Promise<void>;
  dismiss(): void;
  require(minVersion: string | null, requestId?: string): void;
  install(): Promise<void>;
}

export interface UpdateControllerOptions {
  port: UpdaterPort;
  currentVersion: string;
  logger: Logger;
  /** The service's minimum version, or null when it has none. */
  minVersion?: () => Promise<string | null>;
  /** Runs before the install step (the storage flush). */
  beforeInstall?: () => Promise<void>;
  /** Host of the download page named when it cannot be opened. */
  serviceHost?: string;
}

export type { UpdateFailureCode } from './update-failure';

export const UPDATE_FAILURE_MESSAGES: Readonly<Record<UpdateFailureCode, string>> = Object.freeze({
  UPDATE_NOT_FOUND: 'máy chủ chưa có bản mới, thử lại sau.',
  UPDATE_SIGNATURE_INVALID: 'bản cập nhật không hợp lệ (sai chữ ký). Vui lòng báo hỗ trợ.',
  UPDATE_DOWNLOAD_FAILED: 'lỗi mạng khi tải bản mới, kiểm tra kết nối rồi thử lại.',
  UPDATE_NO_PERMISSION:
    'không có quyền ghi vào thư mục cài đặt của ứng dụng. Hãy nhờ người quản trị máy cài bản mới.',
  UPDATE_DISK_FULL: 'ổ đĩa đã đầy. Hãy giải phóng bớt dung lượng rồi thử lại.',
  UPDATE_INSTALL_FAILED: 'không cài được bản mới, thử lại sau.',
  UPDATE_RELAUNCH_FAILED: 'bản mới đã cài xong nhưng ứng dụng không tự mở lại được.',
});

/** The new program is in place; only the restart is missing. */
export const RELAUNCH_FAILED_TEXT =
  'Đã cài bản mới nhưng ứng dụng không tự mở lại được. Hãy đóng rồi mở lại ứng dụng.';

export function installFailureText(code: UpdateFailureCode): string {
  if (code === 'UPDATE_RELAUNCH_FAILED') return RELAUNCH_FAILED_TEXT;
  return `Không cập nhật được: ${UPDATE_FAILURE_MESSAGES[code]}`;
}

export function downloadPageFailureText(host: string): string {
  return `Không mở được trang tải. Mở trình duyệt và vào ${host}/updates/ để tải bản mới.`;
}

/** The steps of an install attempt, and the code of a failure that does not carry its own. */
type InstallStep = 'check' | 'download' | 'flush' | 'install' | 'relaunch';
const STEP_FAILURE: Readonly<Record<InstallStep, UpdateFailureCode>> = {
  check: 'UPDATE_DOWNLOAD_FAILED',
  download: 'UPDATE_DOWNLOAD_FAILED',
  flush: 'UPDATE_INSTALL_FAILED',
  install: 'UPDATE_INSTALL_FAILED',
  relaunch: 'UPDATE_RELAUNCH_FAILED',
};

class UpdateNotFound extends Error {
  constructor() {
    super('không có bản cập nhật nào để cài');
    this.name = 'UpdateNotFound';
  }
}

function hostOf(origin: string): string {
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}

export function createUpdateController(options: UpdateControllerOptions): UpdateController {
  const { port, logger } = options;
  const serviceHost = options.serviceHost ?? hostOf(SERVICE_ORIGIN);
  let state: UpdateState = Object.freeze({
    currentVersion: options.currentVersion,
    selfUpdate: port.selfUpdate,
    phase: 'idle',
    info: null,
    percent: null,
    error: null,
    dismissed: false,
    required: false,
    minVersion: null,
  });
  let pending: UpdateHandle | null = null;
  /** The new program is in place and only its restart is missing: never downloaded again. */
  let installed = false;
  const listeners = new Set<() => void>();

  function set(change: Partial<UpdateState>): void {
    state = Object.freeze({ ...state, ...change });
    for (const listener of [...listeners]) listener();
  }

  const busy = () => state.phase === 'downloading' || state.phase === 'restarting';

  /** Asks the port and remembers what it found as the pending update. */
  async function checkPort(): Promise<UpdateHandle | null> {
    const found = await port.check();
    pending = found;
    if (found) logger.info('update-available', { version: found.info.version });
    return found;
  }

  async function feedCheckOnStart(): Promise<void> {
    try {
      const found = await checkPort();
      if (found && !busy()) {
        set({ phase: 'available', info: found.info, selfUpdate: port.selfUpdate });
      }
    } catch (e) {
      logger.warn('update-check-failed', { cause: e });
    }
  }

  async function minVersionCheck(query: () => Promise<string | null>): Promise<void> {
    try {
      const min = await query();
      if (min && isOlder(state.currentVersion, min)) controller.require(min);
    } catch (e) {
      logger.warn('update-min-version-check-failed', { cause: e });
    }
  }

  async function openDownloadPage(): Promise<void> {
    try {
      await port.openDownloadPage();
    } catch (e) {
      logger.error('update-open-download-page-failed', { cause: e });
      set({ phase: 'failed', error: downloadPageFailureText(serviceHost) });
    }
  }

  const controller: UpdateController = {
    getState: () => state,

    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    async checkOnStart() {
      const { minVersion } = options;
      await Promise.all([feedCheckOnStart(), minVersion ? minVersionCheck(minVersion) : null]);
    },

    async checkNow() {
      if (busy() || state.phase === 'checking') return;
      set({ phase: 'checking', error: null });
      try {
        const found = await checkPort();
        if (found) {
          set({
            phase: 'available',
            info: found.info,
            dismissed: false,
            selfUpdate: port.selfUpdate,
          });
        } else {
          set({ phase: 'upToDate' });
        }
      } catch (e) {
        logger.warn('update-check-failed', { cause: e, manual: true });
        set({ phase: 'checkFailed' });
      }
    },

    dismiss() {
      if (!state.required) set({ dismissed: true });
    },

    require(minVersion, requestId) {
      if (state.required && state.minVersion === minVersion) return;
      logger.warn('update-required', {
        minVersion: minVersion ?? '',
        currentVersion: state.currentVersion,
        ...(requestId === undefined ? {} : { requestId }),
      });
      set({ required: true, minVersion: minVersion ?? state.minVersion });
    },

    async install() {
      if (busy()) return;
      if (!state.selfUpdate) {
        await openDownloadPage();
        return;
      }
      if (installed) {
        await relaunch();
        return;
      }
      set({ phase: 'downloading', percent: null, error: null });
      let step: InstallStep = 'check';
      try {
        if (!pending) {
          const found = await checkPort();
          if (found) set({ info: found.info });
        }
        const update = pending;
        if (!update) throw new UpdateNotFound();
        logger.info('update-download-started', { version: update.info.version });
        step = 'download';
        await update.download((percent) => set({ percent }));
        set({ phase: 'restarting' });
        step = 'flush';
        await options.beforeInstall?.();
        step = 'install';
        await update.install();
        installed = true;
        logger.info('update-installed', { version: update.info.version });
      } catch (e) {
        installFailed(e, step);
        return;
      }
      await relaunch();
    },
  };

  function installFailed(e: unknown, step: InstallStep): void {
    const code: UpdateFailureCode =
      e instanceof UpdateNotFound
        ? 'UPDATE_NOT_FOUND'
        : e instanceof UpdateFailure
          ? e.code
          : STEP_FAILURE[step];
    logger.error('update-install-failed', { code, cause: e });
    set({ phase: 'failed', error: installFailureText(code) });
  }

  /** The new program is in place: a failed restart says so, and a retry only restarts. */
  async function relaunch(): Promise<void> {
    if (state.phase !== 'restarting') set({ phase: 'restarting', error: null });
    try {
      await port.relaunch();
    } catch (e) {
      installFailed(e, 'relaunch');
    }
  }

  return controller;
}
