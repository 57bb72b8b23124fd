// How the update controller reaches the native updater: the native port in the program's
// window, the no-op port everywhere else.

export interface UpdateInfo {
  version: string;
  /** Release notes, trimmed; "" when there are none. */
  notes: string;
}

/** A newer version that a check found. `download` and `install` reject with an UpdateFailure
 * when the reason is known. */
export interface UpdateHandle {
  info: UpdateInfo;
  /** Receives a percentage, or null while the total size is unknown. */
  download(onProgress: (percent: number | null) => void): Promise<void>;
  install(): Promise<void>;
}

export interface UpdaterPort {
  /** Whether the program can download and install updates itself. */
  readonly selfUpdate: boolean;
  check(): Promise<UpdateHandle | null>;
  relaunch(): Promise<void>;
  openDownloadPage(): Promise<void>;
}

/** The browser runtime: nothing is ever found, and there is no page to open. */
export const noopUpdaterPort: UpdaterPort = Object.freeze({
  selfUpdate: false,
  check: async () => null,
  relaunch: async () => {},
  openDownloadPage: async () => {},
});
