// Loaded only in the native runtime: the shell's close request for the window `main`.
import type { Logger } from './logger';
import { invoke, listen } from './native/bridge';
import type { CloseRequestEvent, WindowControl } from './window-control';

const WINDOW_LABEL = 'main';

export interface NativeWindowControlOptions {
  logger: Logger;
  /** Wait before subscribing again after a refusal; doubles up to ten times this. */
  retryDelayMs?: number;
}

const DEFAULT_RETRY_DELAY_MS = 500;

export async function createNativeWindowControl(
  options: NativeWindowControlOptions,
): Promise<WindowControl> {
  const { logger } = options;
  const firstDelay = options.retryDelayMs ?? DEFAULT_RETRY_DELAY_MS;
  const destroy = async () => {
    await invoke('plugin:window|destroy', { label: WINDOW_LABEL });
  };
  return {
    onCloseRequested(handler) {
      let cancelled = false;
      let stop: (() => void) | undefined;
      let retry: ReturnType<typeof setTimeout> | undefined;
      let delay = firstDelay;
      const onClose = async () => {
        let prevented = false;
        const event: CloseRequestEvent = {
          preventDefault: () => {
            prevented = true;
          },
        };
        await handler(event);
        // A listener takes over closing: unless the handler kept the window, close it here.
        if (!prevented) await destroy();
      };
      // Without this subscription the window closes without asking, so a refusal is never
      // final: it is logged and tried again, more slowly each time.
      const subscribe = () => {
        retry = undefined;
        listen('window-close-requested', onClose).then(
          (unlisten) => {
            if (cancelled) unlisten();
            else stop = unlisten;
          },
          (cause: unknown) => {
            if (cancelled) return;
            logger.error('window-close-listen-failed', { cause });
            retry = setTimeout(subscribe, delay);
            delay = Math.min(delay * 2, firstDelay * 10);
          },
        );
      };
      subscribe();
      return () => {
        cancelled = true;
        if (retry !== undefined) clearTimeout(retry);
        stop?.();
      };
    },
    destroy,
  };
}
