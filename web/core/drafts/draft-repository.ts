// One generic store of a kind of draft: a list under one account key, newest save first.
// Entries that fail the kind's check stay stored (a later version may read them again) but
// are hidden; a value that is not a list is never overwritten. The history lists summaries
// (each draft without its bulky members) and a draft is read or written alone, so neither
// costs the whole list where the storage can work on it in place.
import { AppError } from '../errors';
import type { Logger } from '../logger';
import { err, ok, type Result } from '../result';
import type { ListRead, StorageAdapter } from '../storage/storage-adapter';
import { hasTextId, storedLists } from '../storage/stored-lists';

export interface Draft {
  id: string;
}

/** `S`: what `summaries` gives, the draft without the contents of its bulky members. */
export interface DraftRepository<T extends Draft, S = T> {
  list(): Promise<T[]>;
  /** The valid drafts in stored order, as `list` gives them but with bulky members emptied. */
  summaries(): Promise<S[]>;
  get(id: string): Promise<T | null>;
  save(draft: T): Promise<Result<T>>;
}

export interface DraftRepositoryOptions<K> {
  storage: StorageAdapter;
  key: string;
  isValid: (entry: unknown) => boolean;
  /**
   * Members that a summary gives empty (a record or a list as an empty one of its kind).
   * `isValid` must not look inside them: a summary passes exactly when its draft does.
   * None by default.
   */
  bulky?: readonly K[];
  logger: Logger;
  /** Prefix of the load-failure event: "draft" or "exam-draft". */
  event: string;
}

export function createDraftRepository<T extends Draft, K extends keyof T & string = never>(
  options: DraftRepositoryOptions<K>,
): DraftRepository<T, Omit<T, K>> {
  const { storage, key, isValid, bulky = [], logger } = options;
  const lists = storedLists(storage);
  const loadFailed = `${options.event}-load-failed`;
  // A check written for records may throw on a stored null: that entry is simply invalid.
  const passes = (entry: unknown): boolean => {
    try {
      return isValid(entry);
    } catch {
      return false;
    }
  };

  /** The valid entries of a read, with the load-failure events of `list`. */
  async function validOf(read: () => Promise<ListRead>): Promise<unknown[]> {
    let stored: ListRead;
    try {
      stored = await read();
    } catch (cause) {
      logger.error(loadFailed, { code: 'DRAFT_LOAD_FAILED', reason: 'storage', cause });
      return [];
    }
    if (stored.state === 'absent') return [];
    if (stored.state === 'not-list') {
      logger.error(loadFailed, { code: 'DRAFT_LOAD_FAILED', reason: 'not-array' });
      return [];
    }
    const valid = stored.entries.filter((entry) => passes(entry));
    if (valid.length < stored.entries.length) {
      logger.error(loadFailed, {
        code: 'DRAFT_LOAD_FAILED',
        skipped: stored.entries.length - valid.length,
      });
    }
    return valid;
  }

  const viewed = () => validOf(() => lists.view(key, bulky));

  return {
    list: () => validOf(() => lists.view(key, [])) as Promise<T[]>,
    summaries: () => viewed() as Promise<Omit<T, K>[]>,
    async get(id) {
      // The listing logs what `list` would; then only the drafts with this id are read whole.
      if (!(await viewed()).some((d) => hasTextId(d, id))) return null;
      try {
        const found = await lists.find(key, id);
        if (found.state !== 'list') return null;
        return (found.entries.find((entry) => passes(entry)) as T | undefined) ?? null;
      } catch (cause) {
        logger.error(loadFailed, { code: 'DRAFT_LOAD_FAILED', reason: 'storage', cause });
        return null;
      }
    },
    async save(draft) {
      try {
        if (!(await lists.put(key, draft))) {
          return err(new AppError('DRAFT_SAVE_FAILED', 'kho nháp sai cấu trúc, không ghi đè'));
        }
        return ok(draft);
      } catch (cause) {
        return err(new AppError('DRAFT_SAVE_FAILED', 'không ghi được nháp', [], { cause }));
      }
    },
  };
}
