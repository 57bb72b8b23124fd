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
});
