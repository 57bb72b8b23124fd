import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isNativeRuntime, listen, MAX_MESSAGE_DEPTH } from './bridge';

type Message = { cmd: string; args: Record<string, unknown> };
type Global = {
  webkit?: unknown;
  __MENTARO_EVENT__?: (event: string, payload: unknown) => void;
};
const g = globalThis as unknown as Global;

/** The native channel as the page sees it: it takes JSON text. */
function fakeChannel(answer: (m: Message) => unknown) {
  const sent: Message[] = [];
  g.webkit = {
    messageHandlers: {
      mentaro: {
        postMessage: async (text: unknown) => {
          if (typeof text !== 'string') throw new Error('the channel takes JSON text');
          const m = JSON.parse(text) as Message;
          sent.push(m);
          return answer(m);
        },
      },
    },
  };
  return sent;
}

function nested(depth: number): unknown {
  let value: unknown = 0;
  for (let i = 0; i < depth; i++) value = [value];
  return value;
}

afterEach(() => {
  delete g.webkit;
});

describe('invoke', () => {
  it('is unavailable outside the native window', async () => {
    expect(isNativeRuntime()).toBe(false);
    await expect(invoke('secret_get', { key: 'k' })).rejects.toBe('native bridge unavailable');
  });

  it('sends the name and arguments and rejects with the failure text itself', async () => {
    const sent = fakeChannel((m) => {
      if (m.cmd === 'nope') throw new Error('Command nope not found');
      return [1, true];
    });
    expect(isNativeRuntime()).toBe(true);
    await expect(invoke('plugin:store|get', { rid: 1, key: 'a' })).resolves.toEqual([1, true]);
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    expect(sent).toEqual([
      { cmd: 'plugin:store|get', args: { rid: 1, key: 'a' } },
      { cmd: 'nope', args: {} },
    ]);
  });
});

describe('invoke refuses at once what cannot travel as JSON', () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;
  const shared = { n: 1 };
  // The message is {cmd, args}: args is level 2, so a value in it may be 998 deep.
  it.each([
    ['a function', { onDone: () => {} }, 'a function at args.onDone cannot be sent'],
    ['a Symbol', { key: Symbol('k') }, 'a Symbol at args.key cannot be sent'],
    [
      'a Symbol in a list',
      { items: [1, [2, Symbol.iterator]] },
      'a Symbol at args.items[1][1] cannot be sent',
    ],
    ['a BigInt', { value: { n: 10n } }, 'a BigInt at args.value.n cannot be sent'],
    [
      'a function in a sparse list',
      // eslint-disable-next-line no-sparse-arrays
      { items: [1, , () => {}] },
      'a function at args.items[2] cannot be sent',
    ],
    [
      'a sparse list nested one level too deep',
      // eslint-disable-next-line no-sparse-arrays
      { value: [, nested(MAX_MESSAGE_DEPTH - 2)] },
      `nested deeper than ${MAX_MESSAGE_DEPTH} levels`,
    ],
    [
      'a value that contains itself',
      { value: cyclic },
      'args.value.self contains itself and cannot be sent',
    ],
    [
      'a value nested 100,000 deep',
      { value: nested(100_000) },
      `nested deeper than ${MAX_MESSAGE_DEPTH} levels`,
    ],
    [
      'a value one level too deep',
      { value: nested(MAX_MESSAGE_DEPTH - 1) },
      `nested deeper than ${MAX_MESSAGE_DEPTH} levels`,
    ],
  ])('%s', async (_, args, why) => {
    const sent = fakeChannel(() => null);
    await expect(invoke('plugin:store|set', args)).rejects.toBe(`invalid command message: ${why}`);
    expect(sent).toEqual([]);
  });

  it.each([
    ['a value at the deepest level taken', { value: nested(MAX_MESSAGE_DEPTH - 2) }],
    ['one object in two places', { a: shared, b: [shared, shared] }],
    ['a date, sent as its text', { when: new Date(0) }],
    ['undefined members, left out', { key: 'k', extra: undefined }],
    ['a text of brackets, quotes and escapes', { text: '{['.repeat(1200) + '\\"]' }],
    // eslint-disable-next-line no-sparse-arrays
    ['a sparse list, its holes as null', { items: [1, , 3] }],
  ])('but sends %s', async (_, args) => {
    const sent = fakeChannel(() => null);
    await expect(invoke('plugin:store|set', args)).resolves.toBeNull();
    expect(sent).toEqual([{ cmd: 'plugin:store|set', args: JSON.parse(JSON.stringify(args)) }]);
  });
});

describe('invoke with plain data', () => {
  it('sends the same text as the checked way', async () => {
    const sent = fakeChannel(() => null);
    const value = { id: 'd1', items: [1, 'a', { b: null }], when: new Date(0), gone: undefined };
    await invoke('plugin:store|set', { value }, { plainData: true });
    await invoke('plugin:store|set', { value });
    expect(sent[0]).toEqual(sent[1]);
  });

  it('writes each value without a per-value callback', async () => {
    fakeChannel(() => null);
    const stringify = vi.spyOn(JSON, 'stringify');
    await invoke('plugin:store|set', { value: [{ id: 'd1' }] }, { plainData: true });
    expect(stringify).toHaveBeenCalledTimes(1);
    expect(stringify.mock.calls[0]).toHaveLength(1);
    stringify.mockRestore();
  });

  it('still refuses a value that cannot be written at all', async () => {
    const sent = fakeChannel(() => null);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(invoke('plugin:store|set', { value: cyclic }, { plainData: true })).rejects.toBe(
      'invalid command message: args.value.self contains itself and cannot be sent',
    );
    expect(sent).toEqual([]);
  });
});

describe('listen', () => {
  it('delivers events of its name until stopped, then unlistens once with its id', async () => {
    let nextId = 7;
    const sent = fakeChannel((m) => (m.cmd === 'plugin:event|listen' ? nextId++ : null));
    const closes = vi.fn();
    const other = vi.fn();
    const stop = await listen('window-close-requested', closes);
    await listen('updater-progress', other);

    g.__MENTARO_EVENT__!('window-close-requested', { n: 1 });
    expect(closes).toHaveBeenCalledWith({ n: 1 });
    expect(other).not.toHaveBeenCalled();

    stop();
    stop();
    g.__MENTARO_EVENT__!('window-close-requested', { n: 2 });
    expect(closes).toHaveBeenCalledTimes(1);
    expect(sent.filter((m) => m.cmd === 'plugin:event|unlisten')).toEqual([
      { cmd: 'plugin:event|unlisten', args: { event: 'window-close-requested', eventId: 7 } },
    ]);
  });

  it('a throwing handler does not keep the event from the others', async () => {
    fakeChannel(() => 1);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const second = vi.fn();
    const a = await listen('e', () => {
      throw new Error('boom');
    });
    const b = await listen('e', second);
    g.__MENTARO_EVENT__!('e', null);
    expect(second).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalled();
    a();
    b();
  });

  it('an event sent before the listen answer arrives still reaches the handler', async () => {
    let answerListen: (id: number) => void = () => {};
    fakeChannel((m) =>
      m.cmd === 'plugin:event|listen' ? new Promise<number>((r) => (answerListen = r)) : null,
    );
    const closes = vi.fn();
    const pending = listen('window-close-requested', closes);
    await Promise.resolve();
    // The native side has registered the listener and emits before its answer lands.
    g.__MENTARO_EVENT__!('window-close-requested', {});
    answerListen(3);
    const stop = await pending;
    expect(closes).toHaveBeenCalledTimes(1);
    stop();
  });

  it('a refused listen leaves no handler behind and rejects with the text', async () => {
    fakeChannel((m) => {
      if (m.cmd === 'plugin:event|listen')
        throw new Error('Command plugin:event|listen not allowed by ACL');
      return null;
    });
    const handler = vi.fn();
    await expect(listen('e2', handler)).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    );
    g.__MENTARO_EVENT__!('e2', null);
    expect(handler).not.toHaveBeenCalled();
  });

  it('the same handler listening twice keeps one listening when the other stops', async () => {
    let nextId = 1;
    fakeChannel((m) => (m.cmd === 'plugin:event|listen' ? nextId++ : null));
    const handler = vi.fn();
    const first = await listen('e3', handler);
    const second = await listen('e3', handler);
    first();
    g.__MENTARO_EVENT__!('e3', 1);
    expect(handler).toHaveBeenCalledTimes(1);
    second();
    g.__MENTARO_EVENT__!('e3', 2);
    expect(handler).toHaveBeenCalledTimes(1);
  });
});
