import { beforeEach, describe, expect, it } from 'vitest';
import { createLogger } from '../logger';
import { createLocalStorageAdapter } from './local-storage-adapter';
import {
  LEGACY_KEYS,
  LEGACY_LIST_KEYS,
  mergeLegacyList,
  migrateLegacyData,
  migratePlaceholderAccount,
} from './migrate-legacy';
import { scopedStorage } from './scoped-storage';
import type { StorageAdapter } from './storage-adapter';

let lines: Record<string, unknown>[];
const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });
const inputs = { keys: LEGACY_KEYS, listKeys: LEGACY_LIST_KEYS, logger };

beforeEach(() => {
  localStorage.clear();
  lines = [];
});

async function seed(root: StorageAdapter, values: Record<string, unknown>) {
  for (const [k, v] of Object.entries(values)) await root.set(k, v);
}

const profile = { fullName: 'Trần Văn Bình', schoolName: 'THPT Lê Lợi' };
const legacyPlans = [{ id: 'p1', title: 'Bài 1' }, { id: 'p2', title: 'Bài 2' }, 'odd entry'];

/** A root that fails the first write of `key`, once. */
function failingOnce(root: StorageAdapter, key: string): StorageAdapter {
  let failed = false;
  return {
    ...root,
    set: async (k, v) => {
      if (k === key && !failed) {
        failed = true;
        throw new Error('đĩa đầy');
      }
      return root.set(k, v);
    },
  };
}

describe('migrateLegacyData', () => {
  it('moves everything into the first account, clears the root keys and marks it done', async () => {
    const root = createLocalStorageAdapter();
    await seed(root, {
      teacherProfile: profile,
      lessonPlanDrafts: legacyPlans,
      'ui.sidebarCollapsed': true,
    });
    const a = scopedStorage(root, 'A');
    await a.set('lessonPlanDrafts', [{ id: 'p2', title: 'Bài 2 của A' }]);

    await migrateLegacyData(root, 'A', inputs);

    expect(await a.get('teacherProfile')).toEqual(profile);
    expect(await a.get('lessonPlanDrafts')).toEqual([
      { id: 'p2', title: 'Bài 2 của A' },
      { id: 'p1', title: 'Bài 1' },
      'odd entry',
    ]);
    expect(await a.get('ui.sidebarCollapsed')).toBe(true);
    for (const k of ['teacherProfile', 'lessonPlanDrafts', 'ui.sidebarCollapsed']) {
      expect(await root.get(k)).toBeNull();
    }
    expect(await root.get('examDrafts')).toBeUndefined();
    expect(await root.get('storage.legacyOwner')).toBe('A');
    expect(await root.get('storage.legacyDone')).toBe(true);
    expect(lines).toEqual([
      expect.objectContaining({
        level: 'info',
        msg: 'legacy-data-migrated',
        keys: 'teacherProfile,lessonPlanDrafts,ui.sidebarCollapsed',
        backedUp: '-',
      }),
    ]);
  });

  it('keeps the profile an account already has and sets the old one aside', async () => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile });
    const mine = { fullName: 'Của A' };
    await scopedStorage(root, 'A').set('teacherProfile', mine);

    await migrateLegacyData(root, 'A', inputs);

    expect(await scopedStorage(root, 'A').get('teacherProfile')).toEqual(mine);
    expect(await root.get('legacy.backup:teacherProfile')).toEqual(profile);
    expect(await root.get('teacherProfile')).toBeNull();
    expect(lines[0]).toMatchObject({ keys: 'teacherProfile', backedUp: 'teacherProfile' });
  });

  it('keeps a legacy list when the account holds something that is not a list', async () => {
    const root = createLocalStorageAdapter();
    await seed(root, { examDrafts: [{ id: 'e1' }] });
    await scopedStorage(root, 'A').set('examDrafts', { damaged: true });

    await migrateLegacyData(root, 'A', inputs);

    expect(await scopedStorage(root, 'A').get('examDrafts')).toEqual({ damaged: true });
    expect(await root.get('legacy.backup:examDrafts')).toEqual([{ id: 'e1' }]);
    expect(await root.get('examDrafts')).toBeNull();
    expect(lines[0]).toMatchObject({ keys: 'examDrafts', backedUp: 'examDrafts' });
  });

  it('gives a second account nothing and logs nothing for it', async () => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile });
    await migrateLegacyData(root, 'A', inputs);
    lines = [];
    await migrateLegacyData(root, 'B', inputs);
    expect(await scopedStorage(root, 'B').get('teacherProfile')).toBeUndefined();
    expect(lines).toEqual([]);
  });

  it("gives a second account nothing while the first owner's migration is unfinished", async () => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile });
    await expect(
      migrateLegacyData(failingOnce(root, 'storage.legacyDone'), 'A', inputs),
    ).rejects.toThrow('đĩa đầy');
    await root.set('teacherProfile', profile); // as if the clearing had not happened either
    await migrateLegacyData(root, 'B', inputs);
    expect(await scopedStorage(root, 'B').get('teacherProfile')).toBeUndefined();
    expect(await root.get('teacherProfile')).toEqual(profile);
    expect(await root.get('storage.legacyOwner')).toBe('A');
  });

  // Each key fails the first write to it: into the account, while clearing the root, the marker.
  it.each([
    'acct:A:teacherProfile',
    'acct:A:lessonPlanDrafts',
    'teacherProfile',
    'storage.legacyDone',
  ])('run again after failing at the write of %s, duplicates nothing', async (failAt) => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile, lessonPlanDrafts: legacyPlans });
    const a = scopedStorage(root, 'A');
    await a.set('lessonPlanDrafts', [{ id: 'mine' }]);

    const flaky = failingOnce(root, failAt);
    await expect(migrateLegacyData(flaky, 'A', inputs)).rejects.toThrow('đĩa đầy');
    await migrateLegacyData(flaky, 'A', inputs);

    expect(await a.get('lessonPlanDrafts')).toEqual([{ id: 'mine' }, ...legacyPlans]);
    expect(await a.get('teacherProfile')).toEqual(profile);
    expect(await root.get('legacy.backup:teacherProfile')).toBeUndefined();
    expect(await root.get('storage.legacyDone')).toBe(true);
    expect(lines.at(-1)).toMatchObject({ backedUp: '-' });
  });

  it('with nothing to move, writes both markers and logs "-" twice', async () => {
    const root = createLocalStorageAdapter();
    await migrateLegacyData(root, 'A', inputs);
    expect(await root.get('storage.legacyOwner')).toBe('A');
    expect(await root.get('storage.legacyDone')).toBe(true);
    expect(lines).toEqual([expect.objectContaining({ keys: '-', backedUp: '-' })]);
  });

  it.each(['', 'a:b'])('fails for the user id %j', async (id) => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile });
    await expect(migrateLegacyData(root, id, inputs)).rejects.toThrow(
      'mã vùng dữ liệu không hợp lệ',
    );
    expect(await root.get('teacherProfile')).toEqual(profile);
    // The refused id is not recorded as the owner: the first real account still gets the data.
    expect(await root.get('storage.legacyOwner')).toBeUndefined();
    await migrateLegacyData(root, 'A', inputs);
    expect(await scopedStorage(root, 'A').get('teacherProfile')).toEqual(profile);
  });
});

describe('migratePlaceholderAccount', () => {
  /** A machine where a build with the fixed placeholder account ran and migrated into it. */
  async function earlierBuild(root: StorageAdapter) {
    await seed(root, { teacherProfile: profile, lessonPlanDrafts: legacyPlans });
    await migrateLegacyData(root, 'local-teacher', inputs);
    const placeholder = scopedStorage(root, 'local-teacher');
    await placeholder.set('examDrafts', [{ id: 'e1', title: 'Đề giữa kỳ I' }]);
    await placeholder.set('ui.sidebarCollapsed', true);
    lines = [];
  }

  /** What the account scope runs for each signed-in account. */
  const signIn = async (root: StorageAdapter, id: string) => {
    await migratePlaceholderAccount(root, id, inputs);
    await migrateLegacyData(root, id, inputs);
  };

  it('hands everything to the first real account, which becomes the owner', async () => {
    const root = createLocalStorageAdapter();
    await earlierBuild(root);
    const a = scopedStorage(root, 'A');
    await a.set('lessonPlanDrafts', [{ id: 'p9', title: 'Bài của A' }]);

    await signIn(root, 'A');

    expect(await a.get('teacherProfile')).toEqual(profile);
    expect(await a.get('lessonPlanDrafts')).toEqual([
      { id: 'p9', title: 'Bài của A' },
      ...legacyPlans,
    ]);
    expect(await a.get('examDrafts')).toEqual([{ id: 'e1', title: 'Đề giữa kỳ I' }]);
    expect(await a.get('ui.sidebarCollapsed')).toBe(true);
    const placeholder = scopedStorage(root, 'local-teacher');
    for (const k of LEGACY_KEYS) expect(await placeholder.get(k)).toBeNull();
    expect(await root.get('storage.legacyOwner')).toBe('A');
    expect(lines).toEqual([
      expect.objectContaining({
        msg: 'legacy-data-migrated',
        keys: 'teacherProfile,lessonPlanDrafts,examDrafts,ui.sidebarCollapsed',
        backedUp: '-',
      }),
    ]);

    lines = [];
    await signIn(root, 'B');
    for (const k of LEGACY_KEYS) expect(await scopedStorage(root, 'B').get(k)).toBeUndefined();
    expect(lines).toEqual([]);
  });

  it('an interrupted handover runs again in full without doubling drafts', async () => {
    const root = createLocalStorageAdapter();
    await earlierBuild(root);
    const flaky = failingOnce(root, 'storage.legacyOwner');
    await expect(signIn(flaky, 'A')).rejects.toThrow('đĩa đầy');
    await signIn(flaky, 'A');
    expect(await scopedStorage(root, 'A').get('lessonPlanDrafts')).toEqual(legacyPlans);
    expect(await root.get('storage.legacyOwner')).toBe('A');
  });

  it('does nothing on a machine that never ran the placeholder build', async () => {
    const root = createLocalStorageAdapter();
    await seed(root, { teacherProfile: profile });
    await signIn(root, 'A');
    expect(await scopedStorage(root, 'A').get('teacherProfile')).toEqual(profile);
    expect(lines).toHaveLength(1);
  });
});

describe('mergeLegacyList', () => {
  it.each([
    [
      'account first, then legacy ids it lacks',
      [{ id: 1 }],
      [{ id: 1, x: 1 }, { id: 2 }],
      [{ id: 1 }, { id: 2 }],
    ],
    ['account not a list wins', { a: 1 }, [{ id: 1 }], { a: 1 }],
    ['absent account takes legacy', undefined, [{ id: 1 }], [{ id: 1 }]],
    ['null account takes legacy', null, 'x', 'x'],
    [
      'entries without id are added once per missing copy',
      ['a', { t: 1 }],
      ['a', 'a', { t: 1 }],
      ['a', { t: 1 }, 'a'],
    ],
  ])('%s', (_name, account, legacy, expected) => {
    expect(mergeLegacyList(account, legacy)).toEqual(expected);
  });
});
