// List operations of a storage: its own where it has them (the program's settings file works
// on the stored text), otherwise the same operations over the whole value.
import type { ListRead, StorageAdapter, StoredLists } from './storage-adapter';

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function hasTextId(entry: unknown, id: string): boolean {
  return isRecord(entry) && entry.id === id;
}

/** The entry with its `omit` members that hold a record or a list emptied (see `view`). */
export function withEmptied(entry: unknown, omit: readonly string[]): unknown {
  if (!isRecord(entry)) return entry;
  let out: Record<string, unknown> | undefined;
  for (const name of omit) {
    if (!Object.hasOwn(entry, name)) continue;
    const value = entry[name];
    if (typeof value !== 'object' || value === null) continue;
    out ??= { ...entry };
    out[name] = Array.isArray(value) ? [] : {};
  }
  return out ?? entry;
}

function listRead(value: unknown, entries: (list: unknown[]) => unknown[]): ListRead {
  if (value === undefined) return { state: 'absent' };
  if (!Array.isArray(value)) return { state: 'not-list' };
  return { state: 'list', entries: entries(value) };
}

/** The list operations over `get` and `set` of the whole value. */
export function wholeValueLists(storage: StorageAdapter): StoredLists {
  return {
    async view(key, omit) {
      return listRead(await storage.get(key), (list) => list.map((e) => withEmptied(e, omit)));
    },
    async find(key, id) {
      return listRead(await storage.get(key), (list) => list.filter((e) => hasTextId(e, id)));
    },
    async put(key, entry) {
      const id = isRecord(entry) ? entry.id : undefined;
      if (typeof id !== 'string') {
        throw new Error('mục ghi vào danh sách phải là một đối tượng có id dạng chuỗi');
      }
      const stored = await storage.get(key);
      if (stored !== undefined && !Array.isArray(stored)) return false;
      const rest = (stored ?? []).filter((e: unknown) => !hasTextId(e, id));
      await storage.set(key, [entry, ...rest]);
      return true;
    },
  };
}

export function storedLists(storage: StorageAdapter): StoredLists {
  return storage.lists ?? wholeValueLists(storage);
}
