// What the shell reads each time it is built: the account's profile and the sidebar flag. On
// a signed-in start both are read before the first render, so that the first frame is the
// shell itself and not an empty page that two more rounds of reads and renders fill in.
import type { Logger } from '../logger';
import type { Services } from '../services';
import type { StorageAdapter } from '../storage/storage-adapter';
import { openMovedAccountStorage } from './account-scope';
import { createShellProfileRepository, type ShellProfileRepository } from './profile-seam';
import { SIDEBAR_COLLAPSED_KEY, useProfileStore, useSidebarStore } from './ui-stores';

type ShellReads = [
  PromiseSettledResult<Awaited<ReturnType<ShellProfileRepository['load']>>>,
  PromiseSettledResult<unknown>,
];

/** The profile and the flag do not depend on each other: both reads go out at once. */
export function readShell(
  repository: ShellProfileRepository,
  storage: StorageAdapter,
): Promise<ShellReads> {
  return Promise.allSettled([repository.load(), storage.get(SIDEBAR_COLLAPSED_KEY)]);
}

/**
 * The results in a fixed order: the profile's failure, the flag, then the profile, which
 * ends the loading state.
 */
export function applyShellReads([profileRead, flagRead]: ShellReads, logger: Logger): void {
  let loaded = null;
  if (profileRead.status === 'rejected') {
    logger.error('profile-load-failed', { code: 'PROFILE_LOAD_FAILED' });
  } else if (profileRead.value.ok) {
    loaded = profileRead.value.value;
  } else {
    logger.error('profile-load-failed', { code: profileRead.value.error.code });
  }
  if (flagRead.status === 'rejected') logger.warn('ui-prefs-load-failed');
  // Only the boolean true counts; the text "true" does not.
  else if (flagRead.value === true) useSidebarStore.getState().setSidebarCollapsed(true);
  useProfileStore.getState().setProfile(loaded);
}

// Account storages whose shell was read at the start and not yet built.
const readAhead = new WeakSet<StorageAdapter>();

/**
 * Opens the signed-in account's storage and reads its shell, before the first render. A data
 * move still to do, and any failure, are left to the account scope and the shell, which show
 * their busy line, read again and report.
 */
export async function readFirstScreen(services: Services): Promise<void> {
  const { storage: root, clock, logger, auth } = services;
  const user = auth.getState().user;
  if (auth.getState().status !== 'signedIn' || !user) return;
  let storage: StorageAdapter | null;
  let reads: ShellReads;
  try {
    storage = await openMovedAccountStorage(root, user.id);
    if (!storage) return;
    reads = await readShell(createShellProfileRepository(storage, clock), storage);
  } catch {
    return;
  }
  applyShellReads(reads, logger);
  readAhead.add(storage);
}

/** Whether the shell over this storage was read at the start; yes only once. */
export function takeReadAhead(storage: StorageAdapter): boolean {
  return readAhead.delete(storage);
}
