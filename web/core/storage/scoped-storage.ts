import type { StorageAdapter } from './storage-adapter';

/** A user's own view of the root storage: every key lies under `acct:<userId>:`. */
export function scopedStorage(root: StorageAdapter, userId: string): StorageAdapter {
  // A colon would let one account's keys reach into another's.
  if (typeof userId !== 'string' || userId === '' || userId.includes(':')) {
    throw new Error('mã vùng dữ liệu không hợp lệ');
  }
  const prefix = `acct:${userId}:`;
  const lists = root.lists;
  return {
    get: (key) => root.get(prefix + key),
    set: (key, value) => root.set(prefix + key, value),
    flush: () => root.flush(),
    ...(lists && {
      lists: {
        view: (key, omit) => lists.view(prefix + key, omit),
        find: (key, id) => lists.find(prefix + key, id),
        put: (key, entry) => lists.put(prefix + key, entry),
      },
    }),
  };
}
