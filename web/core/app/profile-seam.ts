// Until the teacher profile exists as a feature, the shell reads only the two fields it shows
// from the stored profile record; anything else loads as an account without a profile.
import type { Clock } from '../clock';
import { AppError } from '../errors';
import { err, ok, type Result } from '../result';
import type { StorageAdapter } from '../storage/storage-adapter';

export interface ShellProfile {
  fullName: string;
  /** A subject code. */
  subject: string;
}

export interface ShellProfileRepository {
  load(): Promise<Result<ShellProfile | null>>;
}

export const PROFILE_KEY = 'teacherProfile';

export function createShellProfileRepository(
  storage: StorageAdapter,
  _clock: Clock,
): ShellProfileRepository {
  return {
    async load() {
      let stored: unknown;
      try {
        stored = await storage.get(PROFILE_KEY);
      } catch (cause) {
        return err(new AppError('PROFILE_LOAD_FAILED', 'profile read failed', [], { cause }));
      }
      if (typeof stored !== 'object' || stored === null) return ok(null);
      const { fullName, subject } = stored as Record<string, unknown>;
      if (typeof fullName !== 'string' || fullName.trim() === '' || typeof subject !== 'string') {
        return ok(null);
      }
      return ok({ ...(stored as object), fullName, subject });
    },
  };
}
