// In the native window the shell registers the script message handler `mentaro`; in a
// plain browser it is absent, which is how the page tells the two runtimes apart. Kept
// apart from the bridge so the browser runtime never loads the bridge itself.

export type ReplyHandler = { postMessage(message: unknown): Promise<unknown> };

export function nativeChannel(): ReplyHandler | undefined {
  const w = globalThis as unknown as {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
  };
  return w.webkit?.messageHandlers?.mentaro;
}

/** True when the page runs inside the program's own window. */
export function isNativeRuntime(): boolean {
  return nativeChannel() !== undefined;
}
