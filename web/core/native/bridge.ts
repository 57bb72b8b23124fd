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
