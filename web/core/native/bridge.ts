// The page's side of the native command channel. In the native window the shell
// registers the script message handler `mentaro`; in a plain browser it is absent,
// which is how the page tells the two runtimes apart.

type ReplyHandler = { postMessage(message: unknown): Promise<unknown> };

function channel(): ReplyHandler | undefined {
  const w = globalThis as unknown as {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
  };
  return w.webkit?.messageHandlers?.mentaro;
}

/** True when the page runs inside the program's own window. */
export function isNativeRuntime(): boolean {
  return channel() !== undefined;
}

/** Calls a native command; resolves with its JSON answer or rejects with its failure text. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const c = channel();
  if (!c) throw 'native bridge unavailable';
  try {
    return (await c.postMessage({ cmd, args })) as T;
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}

// --- Minimal stand-in added by the page core for the window's close request; the native
// side's owner replaces it with the real event channel (same signature). ---
type EventHandler = (payload: unknown) => void;
const eventHandlers = new Map<string, Set<EventHandler>>();

/** Listens to a shell event; resolves with the operation that stops listening. */
export async function listen(event: string, handler: EventHandler): Promise<() => void> {
  const g = globalThis as unknown as {
    __mentaroEmit?: (event: string, payload: unknown) => void;
  };
  g.__mentaroEmit ??= (name, payload) => eventHandlers.get(name)?.forEach((h) => h(payload));
  const id = await invoke<number>('plugin:event|listen', { event });
  let set = eventHandlers.get(event);
  if (!set) eventHandlers.set(event, (set = new Set()));
  set.add(handler);
  return () => {
    set.delete(handler);
    void invoke('plugin:event|unlisten', { event, id }).catch(() => {});
  };
}
