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
const opened = new WeakMap<StorageAdapter, Map<string, StorageAdapter>>();

function usersOf(root: StorageAdapter): Map<string, Promise<StorageAdapter>> {
  let byUser = cache.get(root);
  if (!byUser) {
    byUser = new Map();
    cache.set(root, byUser);
  }
  return byUser;
}

function keep(
  root: StorageAdapter,
  userId: string,
  operation: Promise<StorageAdapter>,
): Promise<StorageAdapter> {
  const users = usersOf(root);
  users.set(userId, operation);
  operation.then(
    (storage) => {
      if (!opened.has(root)) opened.set(root, new Map());
      opened.get(root)!.set(userId, storage);
    },
    () => {
      if (users.get(userId) === operation) users.delete(userId);
    },
  );
  return operation;
}

// Both markers are read at once rather than one after the other.
const readMarkers = (root: StorageAdapter) =>
  Promise.all([root.get(LEGACY_DONE_KEY), root.get(LEGACY_OWNER_KEY)]);

// On a machine whose data has moved (every start but the first) neither step has work.
const movePending = ([done, owner]: unknown[]) => done !== true || owner === PLACEHOLDER_USER_ID;

/** The account's storage when its operation has already succeeded, at once. */
export function openedAccountStorage(
  root: StorageAdapter,
  userId: string,
): StorageAdapter | undefined {
  return opened.get(root)?.get(userId);
}

export function openAccountStorage(
  root: StorageAdapter,
  userId: string,
  logger: Logger,
): Promise<StorageAdapter> {
  const known = usersOf(root).get(userId);
  if (known) return known;
  const operation = (async () => {
    const inputs = { keys: LEGACY_KEYS, listKeys: LEGACY_LIST_KEYS, logger };
    if (movePending(await readMarkers(root))) {
      // What earlier builds kept under their fixed placeholder account comes first.
      await migratePlaceholderAccount(root, userId, inputs);
      await migrateLegacyData(root, userId, inputs);
    }
    return scopedStorage(root, userId);
  })();
  return keep(root, userId, operation);
}

/**
 * The account's storage when its data has moved already, else null: a move is left to
 * `openAccountStorage`, behind the account scope's busy line.
 */
export async function openMovedAccountStorage(
  root: StorageAdapter,
  userId: string,
): Promise<StorageAdapter | null> {
  const known = usersOf(root).get(userId);
  if (known) return known;
  if (movePending(await readMarkers(root))) return null;
  // Begun elsewhere meanwhile: that operation is the one kept.
  return (
    usersOf(root).get(userId) ?? keep(root, userId, Promise.resolve(scopedStorage(root, userId)))
  );
}
