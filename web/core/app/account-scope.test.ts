import { beforeEach, describe, expect, it } from 'vitest';
import { createLogger } from '../logger';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import type { StorageAdapter } from '../storage/storage-adapter';
import { openAccountStorage } from './account-scope';

let lines: Record<string, unknown>[];
const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });

beforeEach(() => {
  localStorage.clear();
  lines = [];
});

/** The real local storage, noting every read and write and how many reads were open at once. */
function recording(seed: Record<string, unknown>) {
  const root = createLocalStorageAdapter();
  for (const [k, v] of Object.entries(seed))
    localStorage.setItem(`mentaro:${k}`, JSON.stringify(v));
  const reads: string[] = [];
  const writes: string[] = [];
  let open = 0;
  let mostOpen = 0;
  const storage: StorageAdapter = {
    get: async (k) => {
      reads.push(k);
      mostOpen = Math.max(mostOpen, ++open);
      await new Promise((r) => setTimeout(r, 1));
      open--;
      return root.get(k);
    },
    set: async (k, v) => {
      writes.push(k);
      return root.set(k, v);
    },
    flush: () => root.flush(),
  };
  return { storage, reads, writes, mostOpen: () => mostOpen };
}

describe('openAccountStorage', () => {
  it('on a machine whose data has moved: both markers read at once, nothing written', async () => {
    const rec = recording({ 'storage.legacyDone': true, 'storage.legacyOwner': 'A' });
    const scoped = await openAccountStorage(rec.storage, 'A', logger);
    expect(rec.reads).toEqual(['storage.legacyDone', 'storage.legacyOwner']);
    expect(rec.mostOpen()).toBe(2);
    expect(rec.writes).toEqual([]);
    expect(lines).toEqual([]);
    await scoped.set('teacherProfile', { fullName: 'Lan' });
    expect(localStorage.getItem('mentaro:acct:A:teacherProfile')).toBe('{"fullName":"Lan"}');
  });

  it.each([
    {
      name: 'the first sign-in on the machine',
      seed: { teacherProfile: { fullName: 'Bình' } },
      moved: 'teacherProfile',
    },
    {
      name: 'data of the placeholder account of earlier builds',
      seed: {
        'storage.legacyDone': true,
        'storage.legacyOwner': 'local-teacher',
        'acct:local-teacher:teacherProfile': { fullName: 'Bình' },
      },
      moved: 'teacherProfile',
    },
  ])('$name still moves the data into the account', async ({ seed, moved }) => {
    const rec = recording(seed);
    const scoped = await openAccountStorage(rec.storage, 'A', logger);
    expect(await scoped.get(moved)).toEqual({ fullName: 'Bình' });
    expect(JSON.parse(localStorage.getItem('mentaro:storage.legacyOwner')!)).toBe('A');
    expect(lines.map((l) => l.msg)).toContain('legacy-data-migrated');
  });

  it('a refused user id fails even where nothing is left to move', async () => {
    const rec = recording({ 'storage.legacyDone': true, 'storage.legacyOwner': 'A' });
    await expect(openAccountStorage(rec.storage, 'a:b', logger)).rejects.toThrow(
      'mã vùng dữ liệu không hợp lệ',
    );
  });
});
