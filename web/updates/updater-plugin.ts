// The page's client of the updater plug-in. The new program stays on the native side: the
// page holds the update and the download by resource id only, and never its bytes. A failed
// download or install rejects with an UpdateFailure.
import { pluginFailure } from './update-failure';

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export class PluginUpdate {
  private downloadRid: number | undefined;
  private downloads = 0;

  constructor(
    private readonly bridge: { invoke: Invoke; listen: Listen },
    readonly metadata: UpdateMetadata,
  ) {}

  /** Downloads and checks the new program; an earlier download is released first. */
  async download(onEvent: (event: DownloadEvent) => void): Promise<void> {
    const { invoke, listen } = this.bridge;
    await this.releaseDownload();
    this.downloads += 1;
    const channel = `updater://download/${this.metadata.rid}/${this.downloads}`;
    const stop = await listen(channel, (payload) => onEvent(payload as DownloadEvent));
    try {
      this.downloadRid = await invoke<number>('plugin:updater|download', {
        rid: this.metadata.rid,
        onEvent: channel,
      });
    } catch (e) {
      throw pluginFailure(e, 'UPDATE_DOWNLOAD_FAILED');
    } finally {
      stop();
    }
  }

  async install(): Promise<void> {
    if (this.downloadRid === undefined) throw new Error('install called before download');
    const bytesRid = this.downloadRid;
    // The native side releases the download with the install, whatever its outcome.
    this.downloadRid = undefined;
    try {
      await this.bridge.invoke('plugin:updater|install', {
        updateRid: this.metadata.rid,
        bytesRid,
      });
    } catch (e) {
      throw pluginFailure(e, 'UPDATE_INSTALL_FAILED');
    }
  }

  private async releaseDownload(): Promise<void> {
    const rid = this.downloadRid;
    this.downloadRid = undefined;
    if (rid !== undefined) {
      await this.bridge.invoke('plugin:resources|close', { rid }).catch(() => {});
    }
  }
}

/** Asks the feed; null when it offers nothing newer than this program. */
export async function checkForUpdate(
  bridge: { invoke: Invoke; listen: Listen },
  timeoutMs: number,
): Promise<PluginUpdate | null> {
  const metadata = await bridge.invoke<UpdateMetadata | null>('plugin:updater|check', {
    timeout: timeoutMs,
  });
  return metadata ? new PluginUpdate(bridge, metadata) : null;
}
