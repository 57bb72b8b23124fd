// One generic store of a kind of draft: a list under one account key, newest save first.
// Entries that fail the kind's check stay stored (a later version may read them again) but
// are hidden; a value that is not a list is never overwritten.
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

export function createDraftRepository<T extends Draft>(
  options: DraftRepositoryOptions,
): DraftRepository<T> {
  const { storage, key, isValid, logger } = options;
  const loadFailed = `${options.event}-load-failed`;
  // A check written for records may throw on a stored null: that entry is simply invalid.
  const passes = (entry: unknown): boolean => {
    try {
      return isValid(entry);
    } catch {
      return false;
    }
  };

  async function list(): Promise<T[]> {
    let stored: unknown;
    try {
      stored = await storage.get(key);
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
        const stored = await storage.get(key);
        if (stored !== undefined && !Array.isArray(stored)) {
          return err(new AppError('DRAFT_SAVE_FAILED', 'kho nháp sai cấu trúc, không ghi đè'));
        }
        const rest = (stored ?? []).filter((entry: unknown) => !hasId(entry, draft.id));
        await storage.set(key, [draft, ...rest]);
        return ok(draft);
      } catch (cause) {
        return err(new AppError('DRAFT_SAVE_FAILED', 'không ghi được nháp', [], { cause }));
      }
    },
  };
}
