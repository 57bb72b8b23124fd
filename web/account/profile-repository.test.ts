import { describe, expect, it } from 'vitest';
import { createLocalStorageAdapter } from '../core/storage/local-storage-adapter';
import { scopedStorage } from '../core/storage/scoped-storage';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import { createProfileRepository } from './profile-repository';
import { validateProfile, type CleanProfile } from './teacher-profile';

const clock = { now: () => new Date('2026-11-03T01:30:00.000Z') };

function account(): StorageAdapter {
  localStorage.clear();
  return scopedStorage(createLocalStorageAdapter(), 'u-1');
}

function clean(over: Record<string, unknown> = {}): CleanProfile {
  const r = validateProfile({
    schoolName: 'THPT Chu Văn An',
    department: 'Tổ Toán',
    fullName: 'Nguyễn Thị Lan',
    grades: [12, 10],
    subject: 'Toan',
    bookSeries: 'CD',
    ...over,
  });
  if (!r.ok) throw r.error;
  return r.value;
}

const STORED = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán',
  fullName: 'Nguyễn Thị Lan',
  grades: [10, 12],
  subject: 'Toan',
  bookSeries: 'CD',
  updatedAt: '2026-11-03T01:30:00.000Z',
};

describe('profile repository', () => {
  it('stores the keys in order, without empty optional lines, and loads them back as empty texts', async () => {
    const storage = account();
    const repo = createProfileRepository(storage, clock);
    expect(await repo.load()).toEqual({ ok: true, value: null });
    const saved = await repo.save(clean({ educationDept: '  ', place: 'Hà Nội' }));
    expect(saved.ok).toBe(true);
    const raw = localStorage.getItem('mentaro:acct:u-1:teacherProfile')!;
    expect(raw).toBe(
      '{"schoolName":"THPT Chu Văn An","department":"Tổ Toán","fullName":"Nguyễn Thị Lan",' +
        '"grades":[10,12],"subject":"Toan","bookSeries":"CD","place":"Hà Nội",' +
        '"updatedAt":"2026-11-03T01:30:00.000Z"}',
    );
    expect(await repo.load()).toEqual({
      ok: true,
      value: { ...STORED, place: 'Hà Nội', educationDept: '' },
    });
  });

  it('a cleared key (null) reads as no profile', async () => {
    const storage = account();
    await storage.set('teacherProfile', null);
    expect(await createProfileRepository(storage, clock).load()).toEqual({ ok: true, value: null });
  });

  it.each<[string, unknown]>([
    ['a grade 9', { ...STORED, grades: [9, 12] }],
    ['an unknown subject', { ...STORED, subject: 'Toán' }],
    ['no updatedAt', { ...STORED, updatedAt: undefined }],
    ['grades not a list', { ...STORED, grades: 12 }],
    ['a number as name', { ...STORED, fullName: 7 }],
    ['a place that is not a text', { ...STORED, place: 3 }],
    ['a school name over 100', { ...STORED, schoolName: 'x'.repeat(101) }],
    ['a list', [STORED]],
    ['a text', 'hồ sơ'],
  ])('refuses a stored profile with %s', async (_name, stored) => {
    const storage = account();
    await storage.set('teacherProfile', stored);
    const r = await createProfileRepository(storage, clock).load();
    expect(r.ok).toBe(false);
    expect(!r.ok && [r.error.code, r.error.message]).toEqual([
      'PROFILE_LOAD_FAILED',
      'dữ liệu hồ sơ sai cấu trúc',
    ]);
    // Left as it was until the next save replaces it.
    expect(await storage.get('teacherProfile')).toEqual(stored);
  });

  it('keeps an accepted stored object unchanged, grades order included', async () => {
    const storage = account();
    await storage.set('teacherProfile', { ...STORED, grades: [12, 10] });
    const r = await createProfileRepository(storage, clock).load();
    expect(r).toEqual({
      ok: true,
      value: { ...STORED, grades: [12, 10], educationDept: '', place: '' },
    });
  });

  it('reports failing reads and writes with their cause', async () => {
    const cause = new Error('đĩa đầy');
    const broken: StorageAdapter = {
      get: () => Promise.reject(cause),
      set: () => Promise.reject(cause),
      flush: async () => {},
    };
    const repo = createProfileRepository(broken, clock);
    const loaded = await repo.load();
    expect(!loaded.ok && [loaded.error.code, loaded.error.message, loaded.error.cause]).toEqual([
      'PROFILE_LOAD_FAILED',
      'không đọc được kho hồ sơ',
      cause,
    ]);
    const saved = await repo.save(clean());
    expect(!saved.ok && [saved.error.code, saved.error.message, saved.error.cause]).toEqual([
      'PROFILE_SAVE_FAILED',
      'không ghi được kho hồ sơ',
      cause,
    ]);
  });
});
