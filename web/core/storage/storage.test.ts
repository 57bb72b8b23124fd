import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createLocalStorageAdapter } from './local-storage-adapter';
import { scopedStorage } from './scoped-storage';
import { hasTextId, wholeValueLists, withEmptied } from './stored-lists';
import { createStoreFileAdapter } from './store-file-adapter';

beforeEach(() => localStorage.clear());

describe('local-storage adapter', () => {
  it('keeps JSON values under "mentaro:" and reads never-written keys as absent', async () => {
    const s = createLocalStorageAdapter();
    expect(await s.get('teacherProfile')).toBeUndefined();
    await s.set('teacherProfile', { fullName: 'Nguyễn Thị Đào', grades: [10, 12] });
    expect(localStorage.getItem('mentaro:teacherProfile')).toBe(
      '{"fullName":"Nguyễn Thị Đào","grades":[10,12]}',
    );
    expect(await s.get('teacherProfile')).toEqual({ fullName: 'Nguyễn Thị Đào', grades: [10, 12] });
  });

  it('reads a cleared key back as null', async () => {
    const s = createLocalStorageAdapter();
    await s.set('k', 'v');
    await s.set('k', null);
    expect(await s.get('k')).toBeNull();
  });

  it('fails the read of an item that is not JSON instead of hiding it', async () => {
    localStorage.setItem('mentaro:examDrafts', '{broken');
    await expect(createLocalStorageAdapter().get('examDrafts')).rejects.toThrow();
    expect(localStorage.getItem('mentaro:examDrafts')).toBe('{broken');
  });

  it('refuses a value that has no JSON form', async () => {
    await expect(createLocalStorageAdapter().set('k', undefined)).rejects.toThrow(/JSON/);
    expect(localStorage.getItem('mentaro:k')).toBeNull();
  });
});

describe('per-account view', () => {
  it('puts every key under acct:<id>: in the root, both prefixes in local storage', async () => {
    const root = createLocalStorageAdapter();
    const a = scopedStorage(root, 'u-1');
    await a.set('examDrafts', []);
    expect(localStorage.getItem('mentaro:acct:u-1:examDrafts')).toBe('[]');
    expect(await root.get('acct:u-1:examDrafts')).toEqual([]);
    expect(await scopedStorage(root, 'u-2').get('examDrafts')).toBeUndefined();
  });

  it.each(['', 'a:b', ':', undefined as unknown as string])('refuses the user id %j', (id) => {
    expect(() => scopedStorage(createLocalStorageAdapter(), id)).toThrow(
      'mã vùng dữ liệu không hợp lệ',
    );
  });
});

describe('list operations over the whole value', () => {
  it('empty only the named members that hold a record or a list, at the top of each record', () => {
    const entry = { id: 'a', o: { x: 1 }, l: [1], s: 'kept', n: null, deep: { o: { x: 1 } } };
    expect(withEmptied(entry, ['o', 'l', 's', 'n', 'missing'])).toEqual({
      ...entry,
      o: {},
      l: [],
    });
    expect(withEmptied(entry, ['o'])).not.toBe(entry);
    expect(entry.o).toEqual({ x: 1 });
    expect(withEmptied(['o'], ['o'])).toEqual(['o']);
    expect(withEmptied('text', ['o'])).toBe('text');
  });

  it('find matches text ids only; put refuses an entry without a text id and writes nothing', async () => {
    const s = createLocalStorageAdapter();
    await s.set('k', [{ id: 5 }, { id: '5', n: 1 }, '5', [{ id: '5' }]]);
    const lists = wholeValueLists(s);
    expect(await lists.find('k', '5')).toEqual({ state: 'list', entries: [{ id: '5', n: 1 }] });
    for (const bad of [{ id: 5 }, { title: 'x' }, ['5'], null]) {
      await expect(lists.put('k', bad)).rejects.toThrow(/id dạng chuỗi/);
    }
    expect(await s.get('k')).toEqual([{ id: 5 }, { id: '5', n: 1 }, '5', [{ id: '5' }]]);
    expect(await lists.put('k', { id: '5' })).toBe(true);
    expect(await s.get('k')).toEqual([{ id: '5' }, { id: 5 }, '5', [{ id: '5' }]]);
  });
});

// The shell's store plug-in as the page sees it: a memory map and the file it saves to.
function fakeStorePlugin(setAside: unknown = null) {
  const memory = new Map<string, unknown>();
  let file: Record<string, unknown> = {};
  const calls: string[] = [];
  const handle = async ({ cmd, args }: { cmd: string; args: Record<string, unknown> }) => {
    calls.push(cmd);
    switch (cmd) {
      case 'plugin:store|load':
        expect(args).toEqual({
          path: 'settings.json',
          options: { autoSave: false, defaults: {} },
        });
        return 7;
      case 'plugin:store|set_aside':
        expect(args).toEqual({ rid: 7 });
        return setAside;
      case 'plugin:store|get':
        expect(args.rid).toBe(7);
        return [memory.get(args.key as string) ?? null, memory.has(args.key as string)];
      case 'plugin:store|set':
        memory.set(args.key as string, args.value);
        return null;
      case 'plugin:store|list_view': {
        const value = memory.get(args.key as string);
        if (!memory.has(args.key as string)) return { absent: true };
        if (!Array.isArray(value)) return { notList: true };
        return { list: value.map((e) => withEmptied(e, args.omit as string[])) };
      }
      case 'plugin:store|list_find': {
        const value = memory.get(args.key as string);
        if (!Array.isArray(value)) return { notList: true };
        return { list: value.filter((e) => hasTextId(e, args.id as string)) };
      }
      case 'plugin:store|list_put': {
        const key = args.key as string;
        const value = memory.has(key) ? memory.get(key) : [];
        if (!Array.isArray(value)) return false;
        const entry = args.entry as { id: string };
        memory.set(key, [entry, ...value.filter((e) => !hasTextId(e, entry.id))]);
        if (args.save === true) file = structuredClone(Object.fromEntries(memory));
        return true;
      }
      case 'plugin:store|save':
        file = structuredClone(Object.fromEntries(memory));
        return null;
      default:
        throw new Error(`unknown command ${cmd}`);
    }
  };
  (globalThis as Record<string, unknown>).webkit = {
    // The channel takes JSON text.
    messageHandlers: { mentaro: { postMessage: (text: string) => handle(JSON.parse(text)) } },
  };
  return { calls, file: () => file };
}

describe('settings-file adapter', () => {
  afterEach(() => delete (globalThis as Record<string, unknown>).webkit);

  it('tells what the shell lost of the settings file, and where the file as it was lies', async () => {
    const path = '/home/co-lan/.local/share/app/settings.json.corrupt-20260107T093015Z';
    for (const told of [
      { kind: 'unreadable', path },
      { kind: 'mended', path, replaced: 31_562 },
    ]) {
      fakeStorePlugin(told);
      expect((await createStoreFileAdapter()).setAside).toEqual(told);
    }
    fakeStorePlugin();
    expect((await createStoreFileAdapter()).setAside).toBeUndefined();
    // An answer of another shape is not taken for a notice.
    for (const odd of [
      path,
      { kind: 'mended', path },
      { kind: 'mended', path, replaced: 0 },
      { kind: 'moved', path },
      { kind: 'unreadable' },
    ]) {
      fakeStorePlugin(odd);
      await expect(createStoreFileAdapter()).rejects.toThrow('kho cài đặt trả lời sai dạng');
    }
  });

  it('saves the whole file on every set, and tells absent from null', async () => {
    const plugin = fakeStorePlugin();
    const s = await createStoreFileAdapter();
    expect(await s.get('export.lastDir')).toBeUndefined();
    await scopedStorage(s, 'u-1').set('ui.sidebarCollapsed', true);
    expect(plugin.file()).toEqual({ 'acct:u-1:ui.sidebarCollapsed': true });
    await s.set('export.lastDir', null);
    expect(await s.get('export.lastDir')).toBeNull();
    expect(plugin.calls.filter((c) => c === 'plugin:store|load')).toHaveLength(1);
  });

  it('works on stored lists through the store, under the account prefix', async () => {
    const plugin = fakeStorePlugin();
    const lists = scopedStorage(await createStoreFileAdapter(), 'u-1').lists!;
    expect(await lists.view('examDrafts', [])).toEqual({ state: 'absent' });
    expect(await lists.put('examDrafts', { id: 'a', questions: { q: 1 } })).toBe(true);
    expect(await lists.put('examDrafts', { id: 'b', questions: [2] })).toBe(true);
    // Each put is on disk when it answers, in one command.
    expect(plugin.calls.filter((c) => c.startsWith('plugin:store|list_put'))).toHaveLength(2);
    expect(plugin.calls).not.toContain('plugin:store|save');
    expect(plugin.file()).toEqual({
      'acct:u-1:examDrafts': [
        { id: 'b', questions: [2] },
        { id: 'a', questions: { q: 1 } },
      ],
    });
    expect(await lists.view('examDrafts', ['questions'])).toEqual({
      state: 'list',
      entries: [
        { id: 'b', questions: [] },
        { id: 'a', questions: {} },
      ],
    });
    expect(await lists.find('examDrafts', 'a')).toEqual({
      state: 'list',
      entries: [{ id: 'a', questions: { q: 1 } }],
    });
    // A value that is not a list is neither changed nor saved again.
    const saves = plugin.calls.filter((c) => c === 'plugin:store|save').length;
    await scopedStorage(await createStoreFileAdapter(), 'u-1').set('lessonPlanDrafts', null);
    expect(await lists.view('lessonPlanDrafts', [])).toEqual({ state: 'not-list' });
    expect(await lists.put('lessonPlanDrafts', { id: 'a' })).toBe(false);
    expect(plugin.calls.filter((c) => c === 'plugin:store|save')).toHaveLength(saves + 1);
  });

  it('fails when the store cannot be opened', async () => {
    (globalThis as Record<string, unknown>).webkit = {
      messageHandlers: {
        mentaro: { postMessage: async () => Promise.reject(new Error('tệp hỏng')) },
      },
    };
    await expect(createStoreFileAdapter()).rejects.toBe('tệp hỏng');
  });
});
