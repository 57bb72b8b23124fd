// The page's side of the native command channel: commands and events.
import { nativeChannel as channel } from './runtime';

export { isNativeRuntime } from './runtime';

/** The deepest nesting the native side takes (arrays and objects, the message included). */
export const MAX_MESSAGE_DEPTH = 1000;

interface Node {
  value: object;
  depth: number;
  parent?: Node;
  key: string;
}

/** Where a member lies in the message, e.g. "args.value[2]". */
function pathOf(node: Node | undefined, key: string): string {
  const keys = [key];
  for (let n = node; n; n = n.parent) keys.push(n.key);
  return keys.reverse().join('').replace(/^\./, '');
}

function unsendableKind(value: unknown): string | undefined {
  switch (typeof value) {
    case 'function':
      return 'a function';
    case 'symbol':
      return 'a Symbol';
    case 'bigint':
      return 'a BigInt';
    default:
      return undefined;
  }
}

/**
 * Why `message` cannot travel as JSON, or undefined when it can. A function or Symbol
 * would be dropped without a word and a BigInt refused by the serialiser; a value nested
 * deeper than the native limit would be refused there. Iterative, so depth costs no stack.
 */
export function unsendable(message: object): string | undefined {
  const pending: Node[] = [{ value: message, depth: 1, key: '' }];
  const ancestors = new Set<object>();
  const exits: Node[] = [];
  while (pending.length > 0) {
    const node = pending.pop()!;
    while (exits.length > 0 && exits[exits.length - 1] !== node.parent) {
      ancestors.delete(exits.pop()!.value);
    }
    if (node.depth > MAX_MESSAGE_DEPTH) return `nested deeper than ${MAX_MESSAGE_DEPTH} levels`;
    if (ancestors.has(node.value)) return `${pathOf(node, '')} contains itself and cannot be sent`;
    ancestors.add(node.value);
    exits.push(node);
    // A value with its own JSON form (a date) is sent as that form.
    if (typeof (node.value as { toJSON?: unknown }).toJSON === 'function') continue;
    // Array.from, not map: a sparse list's holes are visited (and sent as null) too.
    const entries: [string, unknown][] = Array.isArray(node.value)
      ? Array.from(node.value as unknown[], (v, i): [string, unknown] => [`[${i}]`, v])
      : Object.entries(node.value).map(([k, v]) => [`.${k}`, v]);
    for (const [key, child] of entries) {
      const kind = unsendableKind(child);
      if (kind) return `${kind} at ${pathOf(node, key)} cannot be sent`;
      if (child !== null && typeof child === 'object') {
        pending.push({ value: child, depth: node.depth + 1, parent: node, key });
      }
    }
  }
  return undefined;
}

/** How deeply the arrays and objects of a JSON text nest. */
function jsonDepth(text: string): number {
  let depth = 0;
  let deepest = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // Past the string, its escapes included.
      for (i++; i < text.length && text.charCodeAt(i) !== 0x22; i++) {
        if (text.charCodeAt(i) === 0x5c) i++;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > deepest) deepest = depth;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return deepest;
}

/**
 * The message as JSON text, or why it cannot travel. The usual message is written once and
 * its text checked; only a message found wanting is walked again to say where it fails.
 * `plain`: the arguments are the page's own JSON data (records read from storage and
 * changed), so the text is written without looking at each value and its depth is left to
 * the native side, which refuses a deeper one with the same text.
 */
export function messageText(message: object, plain = false): { text: string } | { why: string } {
  let dropped = false;
  let text: string | undefined;
  let failure: unknown;
  try {
    text = plain
      ? JSON.stringify(message)
      : JSON.stringify(message, (_key, value: unknown) => {
          if (unsendableKind(value)) dropped = true;
          return value;
        });
  } catch (e) {
    failure = e;
  }
  if (plain && text !== undefined) return { text };
  if (text !== undefined && !dropped && jsonDepth(text) <= MAX_MESSAGE_DEPTH) return { text };
  const why = unsendable(message);
  if (why) return { why };
  if (text !== undefined && !dropped)
    return { why: `nested deeper than ${MAX_MESSAGE_DEPTH} levels` };
  return { why: failure instanceof Error ? failure.message : String(failure ?? 'cannot be sent') };
}

export interface InvokeOptions {
  /** The arguments are plain JSON data of the page's own (see messageText). */
  plainData?: boolean;
}

/** Calls a native command; resolves with its JSON answer or rejects with its failure text. */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  options: InvokeOptions = {},
): Promise<T> {
  const c = channel();
  if (!c) throw 'native bridge unavailable';
  const message = { cmd, args };
  // Refused here, at once: the native side reads JSON text and would never see such a value.
  const written = messageText(message, options.plainData === true);
  if ('why' in written) throw `invalid command message: ${written.why}`;
  try {
    return (await c.postMessage(written.text)) as T;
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
