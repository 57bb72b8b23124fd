import { beforeEach, describe, expect, it } from 'vitest';
import { createLogger } from '../logger';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import type { StorageAdapter } from '../storage/storage-adapter';
import { createDraftRepository } from './draft-repository';

interface Plan {
  id: string;
  title: string;
}
const isPlan = (e: unknown): boolean =>
  typeof e === 'object' &&
  e !== null &&
  typeof (e as Plan).id === 'string' &&
  typeof (e as Plan).title === 'string';

let lines: Record<string, unknown>[];
let storage: StorageAdapter;
const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });

function repo(event = 'draft', s: StorageAdapter = storage) {
  return createDraftRepository<Plan>({
    storage: s,
    key: 'lessonPlanDrafts',
    isValid: isPlan,
    logger,
    event,
  });
}

beforeEach(() => {
  localStorage.clear();
  lines = [];
  storage = createLocalStorageAdapter();
});

describe('draft repository', () => {
  it('lists an unwritten key as empty without logging; the first save creates the list', async () => {
    expect(await repo().list()).toEqual([]);
    expect(lines).toEqual([]);
    const r = await repo().save({ id: 'a', title: 'Bài 1' });
    expect(r).toEqual({ ok: true, value: { id: 'a', title: 'Bài 1' } });
    expect(await storage.get('lessonPlanDrafts')).toEqual([{ id: 'a', title: 'Bài 1' }]);
  });

  it('hides invalid entries but keeps them stored behind a new save', async () => {
    const broken = [{ id: 'x' }, 'garbage'];
    await storage.set('lessonPlanDrafts', [broken[0], { id: 'v', title: 'Hợp lệ' }, broken[1]]);

    expect(await repo('exam-draft').list()).toEqual([{ id: 'v', title: 'Hợp lệ' }]);
    expect(lines).toEqual([
      expect.objectContaining({
        level: 'error',
        msg: 'exam-draft-load-failed',
        code: 'DRAFT_LOAD_FAILED',
        skipped: 2,
      }),
    ]);

    await repo().save({ id: 'n', title: 'Mới' });
    expect(await storage.get('lessonPlanDrafts')).toEqual([
      { id: 'n', title: 'Mới' },
      { id: 'x' },
      { id: 'v', title: 'Hợp lệ' },
      'garbage',
    ]);
  });

  it('saving an existing id replaces it and moves it to the front', async () => {
    const r = repo();
    await r.save({ id: 'a', title: '1' });
    await r.save({ id: 'b', title: '2' });
    await r.save({ id: 'a', title: '3' });
    expect(await r.list()).toEqual([
      { id: 'a', title: '3' },
      { id: 'b', title: '2' },
    ]);
    expect(await r.get('b')).toEqual({ id: 'b', title: '2' });
    expect(await r.get('zzz')).toBeNull();
  });

  it('get skips an invalid entry with the id and finds the valid one', async () => {
    await storage.set('lessonPlanDrafts', [{ id: 'a' }, { id: 'a', title: 'ok' }]);
    expect(await repo().get('a')).toEqual({ id: 'a', title: 'ok' });
  });

  it.each([[{ id: 'a', title: 'a record, not a list' }], [null], ['text']])(
    'never overwrites a stored value that is not a list: %j',
    async (stored) => {
      await storage.set('lessonPlanDrafts', stored);
      expect(await repo().list()).toEqual([]);
      expect(lines[0]).toMatchObject({ msg: 'draft-load-failed', reason: 'not-array' });
      const r = await repo().save({ id: 'n', title: 'Mới' });
      expect(r.ok).toBe(false);
      if (!r.ok) {
        expect(r.error.code).toBe('DRAFT_SAVE_FAILED');
        expect(r.error.message).toBe('kho nháp sai cấu trúc, không ghi đè');
      }
      expect(await storage.get('lessonPlanDrafts')).toEqual(stored);
    },
  );

  it('reports storage failures: an empty list when reading, DRAFT_SAVE_FAILED when writing', async () => {
    localStorage.setItem('mentaro:lessonPlanDrafts', '{not json');
    expect(await repo().list()).toEqual([]);
    expect(lines[0]).toMatchObject({
      msg: 'draft-load-failed',
      code: 'DRAFT_LOAD_FAILED',
      reason: 'storage',
    });
    expect(lines[0].cause).toMatch(/^SyntaxError: /);

    const full: StorageAdapter = {
      ...storage,
      get: async () => [],
      set: () => Promise.reject(new Error('đầy')),
    };
    const r = await repo('draft', full).save({ id: 'n', title: 'Mới' });
    expect(r.ok).toBe(false);
    if (!r.ok) {
      expect(r.error).toMatchObject({ code: 'DRAFT_SAVE_FAILED', message: 'không ghi được nháp' });
      expect((r.error.cause as Error).message).toBe('đầy');
    }
  });

  it('over storage that other tabs write too, a save keeps what another tab saved', async () => {
    const r = repo();
    await r.save({ id: 'a', title: '1' });
    // Another tab of the browser saves through a repository of its own.
    await storage.set('lessonPlanDrafts', [
      { id: 'b', title: '2' },
      { id: 'a', title: '1' },
    ]);
    await r.save({ id: 'c', title: '3' });
    expect(((await storage.get('lessonPlanDrafts')) as Plan[]).map((d) => d.id)).toEqual([
      'c',
      'b',
      'a',
    ]);
  });

  describe('keeps the list it last read or wrote', () => {
    /** The storage with its reads counted and, when asked, held until released. */
    function counted() {
      const reads: string[] = [];
      let hold: Promise<void> | undefined;
      const s: StorageAdapter = {
        ...storage,
        singleWriter: true,
        async get(key) {
          reads.push(key);
          const value = await storage.get(key);
          await hold;
          return value;
        },
      };
      return {
        s,
        reads,
        holdReads() {
          let release!: () => void;
          hold = new Promise((r) => (release = r));
          return () => {
            hold = undefined;
            release();
          };
        },
      };
    }

    it('a save after a list or a save does not read the list back', async () => {
      await storage.set('lessonPlanDrafts', [{ id: 'a', title: '1' }, 'garbage']);
      const { s, reads } = counted();
      const r = repo('draft', s);
      await r.list();
      await r.save({ id: 'b', title: '2' });
      // Another repository over the same storage shares what this one wrote.
      await repo('draft', s).save({ id: 'a', title: '3' });
      expect(reads).toEqual(['lessonPlanDrafts']);
      expect(await storage.get('lessonPlanDrafts')).toEqual([
        { id: 'a', title: '3' },
        { id: 'b', title: '2' },
        'garbage',
      ]);
    });

    it('a read that a save overtakes does not bring the older list back', async () => {
      await storage.set('lessonPlanDrafts', [{ id: 'a', title: '1' }]);
      const { s, holdReads } = counted();
      const r = repo('draft', s);
      await r.list();
      const release = holdReads();
      const listing = r.list(); // reads the list as it is before the save below
      await r.save({ id: 'b', title: '2' });
      release();
      await listing;
      await r.save({ id: 'c', title: '3' });
      expect(await storage.get('lessonPlanDrafts')).toEqual([
        { id: 'c', title: '3' },
        { id: 'b', title: '2' },
        { id: 'a', title: '1' },
      ]);
    }, 1000);

    it('keeps the draft as stored, not the object the caller holds', async () => {
      const r = repo();
      const draft = { id: 'a', title: '1' };
      await r.save(draft);
      draft.title = 'changed, not saved';
      await r.save({ id: 'b', title: '2' });
      expect(await storage.get('lessonPlanDrafts')).toEqual([
        { id: 'b', title: '2' },
        { id: 'a', title: '1' },
      ]);
    });

    it('after a failed write the next save reads what is stored', async () => {
      await storage.set('lessonPlanDrafts', [{ id: 'a', title: '1' }]);
      let fail = true;
      const reads: string[] = [];
      const s: StorageAdapter = {
        ...storage,
        get: (key) => (reads.push(key), storage.get(key)),
        set: (key, value) => (fail ? Promise.reject(new Error('đầy')) : storage.set(key, value)),
      };
      const r = repo('draft', s);
      expect((await r.save({ id: 'b', title: '2' })).ok).toBe(false);
      fail = false;
      await storage.set('lessonPlanDrafts', [{ id: 'x', title: 'on disk' }]);
      expect((await r.save({ id: 'c', title: '3' })).ok).toBe(true);
      expect(reads).toEqual(['lessonPlanDrafts', 'lessonPlanDrafts']);
      expect(await storage.get('lessonPlanDrafts')).toEqual([
        { id: 'c', title: '3' },
        { id: 'x', title: 'on disk' },
      ]);
    });
  });
});
