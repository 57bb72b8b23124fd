// Per root storage and user: the pending or finished migrate-then-scope operation. A failed
// one is forgotten so that the next attempt migrates again; a successful one is kept.
import type { Logger } from '../logger';
import {
  LEGACY_DONE_KEY,
  LEGACY_KEYS,
  LEGACY_LIST_KEYS,
  LEGACY_OWNER_KEY,
  migrateLegacyData,
  migratePlaceholderAccount,
  PLACEHOLDER_USER_ID,
} from '../storage/migrate-legacy';
import { scopedStorage } from '../storage/scoped-storage';
import type { StorageAdapter } from '../storage/storage-adapter';

const cache = new WeakMap<StorageAdapter, Map<string, Promise<StorageAdapter>>>();

export function openAccountStorage(
  root: StorageAdapter,
  userId: string,
  logger: Logger,
): Promise<StorageAdapter> {
  let byUser = cache.get(root);
  if (!byUser) {
    byUser = new Map();
    cache.set(root, byUser);
  }
  const known = byUser.get(userId);
  if (known) return known;
  const users = byUser;
  const operation = (async () => {
    const inputs = { keys: LEGACY_KEYS, listKeys: LEGACY_LIST_KEYS, logger };
    // On a machine whose data has moved (every start but the first) neither step has work;
    // both markers are read at once rather than one after the other.
    const [done, owner] = await Promise.all([
      root.get(LEGACY_DONE_KEY),
      root.get(LEGACY_OWNER_KEY),
    ]);
    if (done !== true || owner === PLACEHOLDER_USER_ID) {
      // What earlier builds kept under their fixed placeholder account comes first.
      await migratePlaceholderAccount(root, userId, inputs);
      await migrateLegacyData(root, userId, inputs);
    }
    return scopedStorage(root, userId);
  })();
  users.set(userId, operation);
  operation.catch(() => {
    if (users.get(userId) === operation) users.delete(userId);
  });
  return operation;
}
