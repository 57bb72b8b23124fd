// Loaded only in the native runtime: the shell's close request for the window `main`.
import { invoke, listen } from './native/bridge';
import type { CloseRequestEvent, WindowControl } from './window-control';

const WINDOW_LABEL = 'main';

export async function createNativeWindowControl(): Promise<WindowControl> {
  const destroy = async () => {
    await invoke('plugin:window|destroy', { label: WINDOW_LABEL });
  };
  return {
    onCloseRequested(handler) {
      let cancelled = false;
      let stop: (() => void) | undefined;
      void listen('window-close-requested', async () => {
        let prevented = false;
        const event: CloseRequestEvent = {
          preventDefault: () => {
            prevented = true;
          },
        };
        await handler(event);
        // A listener takes over closing: unless the handler kept the window, close it here.
        if (!prevented) await destroy();
      }).then((unlisten) => {
        if (cancelled) unlisten();
        else stop = unlisten;
      });
      return () => {
        cancelled = true;
        stop?.();
      };
    },
    destroy,
  };
}
