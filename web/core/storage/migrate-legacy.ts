// Data written before accounts existed moves once, into the first account that signs in on
// this machine. Nothing a teacher wrote is dropped: whatever the account already has wins,
// and the displaced pre-account value is set aside under `legacy.backup:<key>`.
import type { Logger } from '../logger';
import { scopedStorage } from './scoped-storage';
import { isNullish, type StorageAdapter } from './storage-adapter';

export const LEGACY_KEYS = [
  'teacherProfile',
  'lessonPlanDrafts',
  'examDrafts',
  'ui.sidebarCollapsed',
] as const;
export const LEGACY_LIST_KEYS = ['lessonPlanDrafts', 'examDrafts'] as const;

export const LEGACY_OWNER_KEY = 'storage.legacyOwner';
export const LEGACY_DONE_KEY = 'storage.legacyDone';
export const LEGACY_BACKUP_PREFIX = 'legacy.backup:';

export interface MigrationInputs {
  keys: readonly string[];
  listKeys: readonly string[];
  logger: Logger;
}

function idOf(item: unknown): string | undefined {
  if (typeof item !== 'object' || item === null || Array.isArray(item)) return undefined;
  const id = (item as { id?: unknown }).id;
  return id === undefined ? undefined : JSON.stringify(id);
}

/** JSON text with record keys sorted, so equal values compare equal whatever their key order. */
function canonical(value: unknown): string {
  return JSON.stringify(value, (_k, v: unknown) =>
    typeof v === 'object' && v !== null && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : v,
  );
}

/**
 * Account items first, then the legacy items the account does not already hold. Items with an
 * id are matched by id; items without one by content, one for one, so that a migration run
 * again after a failure adds nothing twice.
 */
export function mergeLegacyList(account: unknown, legacy: unknown): unknown {
  if (!Array.isArray(account) || !Array.isArray(legacy)) {
    return isNullish(account) ? legacy : account;
  }
  const ids = new Set<string>();
  const plain = new Map<string, number>();
  for (const item of account) {
    const id = idOf(item);
    if (id !== undefined) ids.add(id);
    else plain.set(canonical(item), (plain.get(canonical(item)) ?? 0) + 1);
  }
  const added = legacy.filter((item) => {
    const id = idOf(item);
    if (id !== undefined) return !ids.has(id);
    const c = canonical(item);
    const held = plain.get(c) ?? 0;
    if (held === 0) return true;
    plain.set(c, held - 1);
    return false;
  });
  return [...account, ...added];
}

/** Where a migration reads the old values and where it clears them. */
interface Source {
  get(key: string): Promise<unknown>;
  clear(key: string): Promise<void>;
}

/**
 * Moves the old values of `keys` into the account: lists are merged, an empty account value
 * takes the old one, and an old value that differs from what the account already has is set
 * aside under `legacy.backup:<key>`. Old values are cleared only once all are written.
 */
async function moveInto(
  root: StorageAdapter,
  account: StorageAdapter,
  source: Source,
  { keys, listKeys }: MigrationInputs,
): Promise<{ migrated: string[]; backedUp: string[] }> {
  const migrated: string[] = [];
  const backedUp: string[] = [];
  for (const key of keys) {
    const legacy = await source.get(key);
    if (isNullish(legacy)) continue;
    const current = await account.get(key);
    if (listKeys.includes(key) && Array.isArray(current) && Array.isArray(legacy)) {
      await account.set(key, mergeLegacyList(current, legacy));
    } else if (isNullish(current)) {
      await account.set(key, legacy);
    } else if (canonical(current) !== canonical(legacy)) {
      // Also covers a list key whose account value is not a list: the legacy list is kept.
      await root.set(LEGACY_BACKUP_PREFIX + key, legacy);
      backedUp.push(key);
    }
    migrated.push(key);
  }
  for (const key of migrated) await source.clear(key);
  return { migrated, backedUp };
}

function logMigrated(logger: Logger, { migrated, backedUp }: Awaited<ReturnType<typeof moveInto>>) {
  logger.info('legacy-data-migrated', {
    keys: migrated.join(',') || '-',
    backedUp: backedUp.join(',') || '-',
  });
}

export async function migrateLegacyData(
  root: StorageAdapter,
  userId: string,
  inputs: MigrationInputs,
): Promise<void> {
  if ((await root.get(LEGACY_DONE_KEY)) === true) return;
  const owner = await root.get(LEGACY_OWNER_KEY);
  // The pre-account data belongs to whoever signed in first; nobody else gets any of it.
  if (!isNullish(owner) && owner !== userId) return;
  // The view refuses a bad id before it can be recorded as the owner, which would keep the
  // pre-account data from every real account.
  const account = scopedStorage(root, userId);
  if (isNullish(owner)) await root.set(LEGACY_OWNER_KEY, userId);
  const rootKeys: Source = { get: (k) => root.get(k), clear: (k) => root.set(k, null) };
  const moved = await moveInto(root, account, rootKeys, inputs);
  await root.set(LEGACY_DONE_KEY, true);
  logMigrated(inputs.logger, moved);
}

/**
 * Builds before sign-in existed kept everything under one fixed placeholder account, which
 * also became the owner of the pre-account data. The first real account that signs in takes
 * it all over, by the same rules, and becomes the owner in its place.
 */
export const PLACEHOLDER_USER_ID = 'local-teacher';

export async function migratePlaceholderAccount(
  root: StorageAdapter,
  userId: string,
  inputs: MigrationInputs,
): Promise<void> {
  if (userId === PLACEHOLDER_USER_ID) return;
  if ((await root.get(LEGACY_OWNER_KEY)) !== PLACEHOLDER_USER_ID) return;
  const account = scopedStorage(root, userId);
  const placeholder = scopedStorage(root, PLACEHOLDER_USER_ID);
  const source: Source = { get: (k) => placeholder.get(k), clear: (k) => placeholder.set(k, null) };
  const moved = await moveInto(root, account, source, inputs);
  // Last, so that an interrupted handover runs again in full (the merge adds nothing twice).
  await root.set(LEGACY_OWNER_KEY, userId);
  logMigrated(inputs.logger, moved);
}
