import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createLocalStorageAdapter } from './local-storage-adapter';
import { scopedStorage } from './scoped-storage';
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

// The shell's store plug-in as the page sees it: a memory map and the file it saves to.
function fakeStorePlugin() {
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
      case 'plugin:store|get':
        expect(args.rid).toBe(7);
        return [memory.get(args.key as string) ?? null, memory.has(args.key as string)];
      case 'plugin:store|set':
        memory.set(args.key as string, args.value);
        return null;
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

  it('fails when the store cannot be opened', async () => {
    (globalThis as Record<string, unknown>).webkit = {
      messageHandlers: {
        mentaro: { postMessage: async () => Promise.reject(new Error('tệp hỏng')) },
      },
    };
    await expect(createStoreFileAdapter()).rejects.toBe('tệp hỏng');
  });
});
