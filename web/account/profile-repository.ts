// The account's one teacher profile, under `teacherProfile` in the account's own storage.
import type { Clock } from '../core/clock';
import { AppError } from '../core/errors';
import { err, ok, type Result } from '../core/result';
import { isNullish, type StorageAdapter } from '../core/storage/storage-adapter';
import { validateProfile, type CleanProfile, type TeacherProfile } from './teacher-profile';

export const PROFILE_KEY = 'teacherProfile';

export interface ProfileRepository {
  /** The stored profile, or null when the account has none. */
  load(): Promise<Result<TeacherProfile | null>>;
  /** Replaces the stored profile; `updatedAt` is stamped here. */
  save(profile: CleanProfile): Promise<Result<TeacherProfile>>;
}

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

const optionalText = (v: unknown) => v === undefined || typeof v === 'string';

function acceptStored(stored: unknown): TeacherProfile | null {
  if (!isRecord(stored)) return null;
  const { updatedAt, grades, schoolName, department, fullName, subject, bookSeries } = stored;
  const texts = [updatedAt, schoolName, department, fullName, subject, bookSeries];
  if (!texts.every((t) => typeof t === 'string') || !Array.isArray(grades)) return null;
  // The two optional lines, when present at all, must be texts too: the documents print them.
  if (!optionalText(stored.educationDept) || !optionalText(stored.place)) return null;
  const educationDept = (stored.educationDept as string | undefined) ?? '';
  const place = (stored.place as string | undefined) ?? '';
  const checked = validateProfile({
    schoolName: schoolName as string,
    department: department as string,
    fullName: fullName as string,
    grades: grades as number[],
    subject: subject as string,
    bookSeries: bookSeries as string,
    educationDept,
    place,
  });
  if (!checked.ok) return null;
  return { ...(stored as unknown as TeacherProfile), educationDept, place };
}

export function createProfileRepository(storage: StorageAdapter, clock: Clock): ProfileRepository {
  return {
    async load() {
      let stored: unknown;
      try {
        stored = await storage.get(PROFILE_KEY);
      } catch (cause) {
        return err(new AppError('PROFILE_LOAD_FAILED', 'không đọc được kho hồ sơ', [], { cause }));
      }
      if (isNullish(stored)) return ok(null);
      const profile = acceptStored(stored);
      if (!profile) return err(new AppError('PROFILE_LOAD_FAILED', 'dữ liệu hồ sơ sai cấu trúc'));
      return ok(profile);
    },

    async save(profile) {
      // Keys in their stored order; the optional lines are left out when empty.
      const record: Record<string, unknown> = {
        schoolName: profile.schoolName,
        department: profile.department,
        fullName: profile.fullName,
        grades: [...profile.grades],
        subject: profile.subject,
        bookSeries: profile.bookSeries,
      };
      if (profile.educationDept) record.educationDept = profile.educationDept;
      if (profile.place) record.place = profile.place;
      record.updatedAt = clock.now().toISOString();
      try {
        await storage.set(PROFILE_KEY, record);
      } catch (cause) {
        return err(new AppError('PROFILE_SAVE_FAILED', 'không ghi được kho hồ sơ', [], { cause }));
      }
      return ok({
        ...(record as unknown as TeacherProfile),
        educationDept: profile.educationDept ?? '',
        place: profile.place ?? '',
      });
    },
  };
}
