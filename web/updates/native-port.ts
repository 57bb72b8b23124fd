// The updater port of the program's window, over the updater and process plug-ins.
import type { UpdateHandle, UpdaterPort } from './updater-port';
import { checkForUpdate, type DownloadEvent, type Invoke, type Listen } from './updater-plugin';

export const CHECK_TIMEOUT_MS = 15_000;

/** Turns the plug-in's download events into percentages (null while the size is unknown). */
export function progressReporter(
  onProgress: (percent: number | null) => void,
): (event: DownloadEvent) => void {
  let total: number | null = null;
  let received = 0;
  return (event) => {
    switch (event.event) {
      case 'Started':
        total = event.data.contentLength ?? null;
        break;
      case 'Progress':
        received += event.data.chunkLength;
        onProgress(total ? Math.min(100, Math.round((received / total) * 100)) : null);
        break;
      case 'Finished':
        onProgress(100);
        break;
    }
  };
}

export async function createNativeUpdaterPort(bridge: {
  invoke: Invoke;
  listen: Listen;
}): Promise<UpdaterPort> {
  const { invoke } = bridge;
  let selfUpdate = false;
  try {
    selfUpdate = (await invoke('updater_self_update_supported')) === true;
  } catch {
    // A refused question counts as no self-update: the download page is offered instead.
  }
  return {
    selfUpdate,
    async check(): Promise<UpdateHandle | null> {
      const update = await checkForUpdate(bridge, CHECK_TIMEOUT_MS);
      if (!update) return null;
      return {
        info: { version: update.metadata.version, notes: update.metadata.body?.trim() ?? '' },
        download: (onProgress) => update.download(progressReporter(onProgress)),
        install: () => update.install(),
      };
    },
    relaunch: async () => {
      await invoke('plugin:process|restart');
    },
    openDownloadPage: async () => {
      await invoke('updater_open_download_page');
    },
  };
}
