// The page's side of the native command channel: commands and events.
import { nativeChannel as channel } from './runtime';

export { isNativeRuntime } from './runtime';

/** Calls a native command; resolves with its JSON answer or rejects with its failure text. */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const c = channel();
  if (!c) throw 'native bridge unavailable';
  try {
    return (await c.postMessage({ cmd, args })) as T;
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}

type EventHandler = (payload: unknown) => void;

// The native side delivers events by calling window.__MENTARO_EVENT__(event, payload).
const eventHandlers = new Map<string, Set<EventHandler>>();

function deliver(event: string, payload: unknown): void {
  for (const handler of [...(eventHandlers.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (e) {
      // One failing handler must not keep the event from the others.
      console.error(e);
    }
  }
}

function installEventSink(): void {
  const g = globalThis as unknown as { __MENTARO_EVENT__?: typeof deliver };
  g.__MENTARO_EVENT__ ??= deliver;
}

/** Listens to a shell event; resolves with the operation that stops listening. */
export async function listen(event: string, handler: EventHandler): Promise<() => void> {
  installEventSink();
  // Attached before asking: the native side may emit before its answer reaches the page,
  // and a close request it holds for a listener must not fall on the floor.
  const entry: EventHandler = (payload) => handler(payload);
  const detach = () => {
    const set = eventHandlers.get(event);
    set?.delete(entry);
    if (set?.size === 0) eventHandlers.delete(event);
  };
  let set = eventHandlers.get(event);
  if (!set) eventHandlers.set(event, (set = new Set()));
  set.add(entry);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event });
  } catch (e) {
    detach();
    throw e;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    detach();
    void invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}
