// One generic store of a kind of draft: a list under one account key, newest save first.
// Entries that fail the kind's check stay stored (a later version may read them again) but
// are hidden; a value that is not a list is never overwritten. Where one program is the only
// writer of the storage, the list last read or written is kept and a save does not read it
// back; over a storage that others write too (the browser's tabs) every save reads it first.
import { AppError } from '../errors';
import type { Logger } from '../logger';
import { err, ok, type Result } from '../result';
import type { StorageAdapter } from '../storage/storage-adapter';

export interface Draft {
  id: string;
}

export interface DraftRepository<T extends Draft> {
  list(): Promise<T[]>;
  get(id: string): Promise<T | null>;
  save(draft: T): Promise<Result<T>>;
}

export interface DraftRepositoryOptions {
  storage: StorageAdapter;
  key: string;
  isValid: (entry: unknown) => boolean;
  logger: Logger;
  /** Prefix of the load-failure event: "draft" or "exam-draft". */
  event: string;
}

function hasId(entry: unknown, id: string): boolean {
  return (
    typeof entry === 'object' &&
    entry !== null &&
    !Array.isArray(entry) &&
    (entry as { id?: unknown }).id === id
  );
}

// The stored list (invalid entries included) last read or written, per account storage and
// key: shared by every repository over the same storage, as all of them write through it.
// `writes` counts the saves begun, so a read that a save overtook is not kept.
interface KeptList {
  list?: unknown[];
  writes: number;
}
const keptLists = new WeakMap<StorageAdapter, Map<string, KeptList>>();

function keptListOf(storage: StorageAdapter, key: string): KeptList {
  let lists = keptLists.get(storage);
  if (!lists) keptLists.set(storage, (lists = new Map()));
  let kept = lists.get(key);
  if (!kept) lists.set(key, (kept = { writes: 0 }));
  return kept;
}

export function createDraftRepository<T extends Draft>(
  options: DraftRepositoryOptions,
): DraftRepository<T> {
  const { storage, key, isValid, logger } = options;
  const kept = keptListOf(storage, key);
  const loadFailed = `${options.event}-load-failed`;
  // A check written for records may throw on a stored null: that entry is simply invalid.
  const passes = (entry: unknown): boolean => {
    try {
      return isValid(entry);
    } catch {
      return false;
    }
  };

  /** The stored value, kept when it is a list (or nothing yet). */
  async function read(): Promise<unknown> {
    const writes = kept.writes;
    const stored = await storage.get(key);
    if (kept.writes === writes) {
      kept.list = stored === undefined ? [] : Array.isArray(stored) ? stored : undefined;
    }
    return stored;
  }

  async function list(): Promise<T[]> {
    let stored: unknown;
    try {
      stored = await read();
    } catch (cause) {
      logger.error(loadFailed, { code: 'DRAFT_LOAD_FAILED', reason: 'storage', cause });
      return [];
    }
    if (stored === undefined) return [];
    if (!Array.isArray(stored)) {
      logger.error(loadFailed, { code: 'DRAFT_LOAD_FAILED', reason: 'not-array' });
      return [];
    }
    const valid = stored.filter((entry) => passes(entry)) as T[];
    if (valid.length < stored.length) {
      logger.error(loadFailed, {
        code: 'DRAFT_LOAD_FAILED',
        skipped: stored.length - valid.length,
      });
    }
    return valid;
  }

  return {
    list,
    async get(id) {
      return (await list()).find((d) => d.id === id) ?? null;
    },
    async save(draft) {
      try {
        const stored = (storage.singleWriter ? kept.list : undefined) ?? (await read());
        if (stored !== undefined && !Array.isArray(stored)) {
          return err(new AppError('DRAFT_SAVE_FAILED', 'kho nháp sai cấu trúc, không ghi đè'));
        }
        const rest = (stored ?? []).filter((entry: unknown) => !hasId(entry, draft.id));
        // Kept as stored (a later change to the caller's object is not saved with another
        // draft), and before the write, so a save that starts meanwhile builds on this one.
        const next: unknown[] = [JSON.parse(JSON.stringify(draft)), ...rest];
        kept.list = next;
        kept.writes++;
        try {
          await storage.set(key, next);
        } catch (cause) {
          // Whether it reached the file is unknown: the next save reads what is there.
          if (kept.list === next) kept.list = undefined;
          throw cause;
        }
        return ok(draft);
      } catch (cause) {
        return err(new AppError('DRAFT_SAVE_FAILED', 'không ghi được nháp', [], { cause }));
      }
    },
  };
}
