import { beforeEach, describe, expect, it } from 'vitest';
import { createLogger } from '../logger';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import type { StorageAdapter } from '../storage/storage-adapter';
import { wholeValueLists } from '../storage/stored-lists';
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

  describe('summaries and single drafts', () => {
    const bulkyRepo = (s: StorageAdapter = storage) =>
      createDraftRepository<Plan & { body?: unknown }, 'body'>({
        storage: s,
        key: 'lessonPlanDrafts',
        isValid: isPlan,
        bulky: ['body'],
        logger,
        event: 'draft',
      });
    const stored = [
      { id: 'a', title: '1', body: { text: 'long' } },
      { id: 'x' },
      { id: 'b', title: '2', body: ['long'] },
      { id: 'c', title: '3', body: 'kept' },
    ];

    it('summaries are the listed drafts with bulky members emptied, logged as a listing', async () => {
      await storage.set('lessonPlanDrafts', stored);
      expect(await bulkyRepo().summaries()).toEqual([
        { id: 'a', title: '1', body: {} },
        { id: 'b', title: '2', body: [] },
        { id: 'c', title: '3', body: 'kept' },
      ]);
      expect(lines).toEqual([expect.objectContaining({ msg: 'draft-load-failed', skipped: 1 })]);
      expect(await bulkyRepo().get('b')).toEqual(stored[2]);
      expect(await bulkyRepo().get('x')).toBeNull();
    });

    it('over a storage with its own list operations, the whole list is neither read nor written', async () => {
      await storage.set('lessonPlanDrafts', stored);
      const whole: string[] = [];
      const s: StorageAdapter = {
        get: (key) => (whole.push(`get ${key}`), storage.get(key)),
        set: (key, value) => (whole.push(`set ${key}`), storage.set(key, value)),
        flush: () => storage.flush(),
        lists: wholeValueLists(storage),
      };
      const r = bulkyRepo(s);
      expect((await r.summaries()).map((d) => d.id)).toEqual(['a', 'b', 'c']);
      expect(await r.get('a')).toEqual(stored[0]);
      expect((await r.save({ id: 'b', title: 'mới' })).ok).toBe(true);
      expect(whole).toEqual([]);
      expect(((await storage.get('lessonPlanDrafts')) as Plan[]).map((d) => d.id)).toEqual([
        'b',
        'a',
        'x',
        'c',
      ]);
    });

    it('a storage failure while finding the draft gives null and is logged', async () => {
      await storage.set('lessonPlanDrafts', stored);
      const lists = wholeValueLists(storage);
      const s: StorageAdapter = {
        ...storage,
        lists: { ...lists, find: () => Promise.reject(new Error('hỏng')) },
      };
      expect(await bulkyRepo(s).get('a')).toBeNull();
      expect(lines.at(-1)).toMatchObject({ msg: 'draft-load-failed', reason: 'storage' });
    });
  });
});
