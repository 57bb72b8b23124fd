import { beforeEach, describe, expect, it } from 'vitest';
import { lessonPlanRequest } from '../api/testing/fixtures';
import { parseMarkdownLite } from '../richdoc/markup';
import { createLessonPlanDraftRepository, type LessonPlanDraft } from './drafts';
import { resetLessonPlanStore, useLessonPlanStore } from './lesson-plan-store';
import type { LessonPlanActivity } from './records';
import { saveLessonPlanDraft } from './save-lesson-plan-draft';
import {
  countingIds,
  deferred,
  logLines,
  memoryStorage,
  readyConfig,
  tickingClock,
  type MemoryStorage,
} from './testing/fixtures';

const store = useLessonPlanStore;
const md = parseMarkdownLite;
const activity = (t: string): LessonPlanActivity => ({
  muc_tieu: md(`MT ${t}`),
  noi_dung: md(`ND ${t}`),
  san_pham: md(`SP ${t}`),
  steps: [{ key: 'chuyen_giao', gv_hs: md('GV'), du_kien: md('DK') }],
});

let storage: MemoryStorage;
let log: ReturnType<typeof logLines>;
let deps: Parameters<typeof saveLessonPlanDraft>[0];

beforeEach(() => {
  resetLessonPlanStore();
  storage = memoryStorage();
  log = logLines();
  deps = {
    drafts: createLessonPlanDraftRepository(storage, log.logger),
    clock: tickingClock('2026-11-03T01:00:00.000Z'),
    ids: countingIds(),
    logger: log.logger,
  };
});

/** A generated plan: overview done, activities done except a failed van_dung. */
function generatedPlan(lessonTitle = 'Bài 1. Tính đơn điệu') {
  store.getState().reset(readyConfig());
  const request = lessonPlanRequest({
    lesson: { ...lessonPlanRequest().lesson, title: lessonTitle },
  });
  store.getState().start(request);
  store.getState().setOverview({
    status: 'done',
    content: { competencies: md('NL'), qualities: md('PC'), equipment: md('TB') },
  });
  for (const key of ['mo_dau', 'hinh_thanh', 'luyen_tap'] as const) {
    store.getState().setActivity(key, { status: 'done', content: activity(key), variant: 0 });
  }
  store
    .getState()
    .setActivity('van_dung', { status: 'error', variant: 1, errorCode: 'LLM_TIMEOUT' });
  return request;
}

const stored = (): LessonPlanDraft[] => JSON.parse(storage.texts.get('lessonPlanDrafts') ?? '[]');

describe('saveLessonPlanDraft', () => {
  it('writes nothing without a locked plan, or while a part is being written', async () => {
    expect(await saveLessonPlanDraft(deps)).toBeNull();
    store.getState().reset(readyConfig());
    store.getState().start(lessonPlanRequest());
    store.getState().setOverview({ status: 'error', content: null });
    store.getState().setActivity('mo_dau', { status: 'done', content: activity('x') });
    // Three activities are still loading.
    expect(await saveLessonPlanDraft(deps)).toBeNull();
    expect([storage.writes, log.lines]).toEqual([0, []]);
    expect(store.getState().dirty).toBe(true);
  });

  it('stores the draft without statuses or codes, and marks the plan saved', async () => {
    const request = generatedPlan();
    const r = await saveLessonPlanDraft(deps);
    expect(r?.ok).toBe(true);
    const [draft] = stored();
    expect(Object.keys(draft)).toEqual([
      'id',
      'title',
      'createdAt',
      'updatedAt',
      'config',
      'request',
      'overview',
      'activities',
    ]);
    expect(draft).toMatchObject({
      id: 'draft-1',
      title: 'Giáo án Bài 1. Tính đơn điệu',
      createdAt: '2026-11-03T01:01:00.000Z',
      updatedAt: '2026-11-03T01:01:00.000Z',
      config: readyConfig(),
      request,
    });
    expect(draft.activities.van_dung).toEqual({ content: null, variant: 1, edited: false });
    expect(draft.activities.mo_dau).toEqual({
      content: activity('mo_dau'),
      variant: 0,
      edited: false,
    });
    expect(JSON.stringify(draft)).not.toMatch(/status|errorCode/);
    const s = store.getState();
    expect([s.draftId, s.createdAt, s.dirty]).toEqual([
      'draft-1',
      '2026-11-03T01:01:00.000Z',
      false,
    ]);
    expect(log.named('lesson-plan-saved')).toMatchObject([{ level: 'info', draftId: 'draft-1' }]);
  });

  it('a later save keeps the id and creation time, refreshes the update time and moves it to the front', async () => {
    generatedPlan('Bài A');
    await saveLessonPlanDraft(deps);
    const a = store.getState();
    generatedPlan('Bài B');
    await saveLessonPlanDraft(deps);
    expect(stored().map((d) => d.title)).toEqual(['Giáo án Bài B', 'Giáo án Bài A']);

    // Back to the first plan, as opening its draft does.
    store.getState().loadDraft(stored()[1]);
    store.getState().editActivity('mo_dau', activity('sửa'));
    await saveLessonPlanDraft(deps);
    const drafts = stored();
    expect(drafts.map((d) => [d.id, d.title])).toEqual([
      ['draft-1', 'Giáo án Bài A'],
      ['draft-2', 'Giáo án Bài B'],
    ]);
    expect(drafts[0].createdAt).toBe(a.createdAt);
    expect(drafts[0].updatedAt).toBe('2026-11-03T01:03:00.000Z');
    expect(drafts[0].activities.mo_dau).toEqual({
      content: activity('sửa'),
      variant: 0,
      edited: true,
    });
  });

  it('an edit committed while the write is in flight is not in the draft and stays unsaved', async () => {
    generatedPlan();
    const gate = deferred();
    storage.gate = gate.promise;
    const saving = saveLessonPlanDraft(deps);
    await Promise.resolve();
    store.getState().editActivity('hinh_thanh', activity('giữa lúc lưu'));
    gate.resolve();
    expect((await saving)?.ok).toBe(true);
    expect(stored()[0].activities.hinh_thanh.edited).toBe(false);
    expect([store.getState().draftId, store.getState().dirty]).toEqual(['draft-1', true]);
    // The next save writes the edit into the same draft.
    storage.gate = null;
    await saveLessonPlanDraft(deps);
    expect(stored().map((d) => [d.id, d.activities.hinh_thanh.edited])).toEqual([
      ['draft-1', true],
    ]);
    expect(store.getState().dirty).toBe(false);
  });

  it('a plan restarted while its save was in flight does not take over that draft', async () => {
    generatedPlan();
    const gate = deferred();
    storage.gate = gate.promise;
    const saving = saveLessonPlanDraft(deps);
    await Promise.resolve();
    store.getState().unlock();
    gate.resolve();
    await saving;
    expect(store.getState().draftId).toBeNull();
    expect(stored()).toHaveLength(1);
  });

  it('a store that is not a list is never overwritten; the failure is logged and the plan stays unsaved', async () => {
    storage.texts.set('lessonPlanDrafts', '{"d":1}');
    generatedPlan();
    const r = await saveLessonPlanDraft(deps);
    expect(r?.ok === false && r.error.code).toBe('DRAFT_SAVE_FAILED');
    expect(storage.texts.get('lessonPlanDrafts')).toBe('{"d":1}');
    expect(store.getState()).toMatchObject({ dirty: true, draftId: null });
    expect(log.named('draft-save-failed')).toEqual([
      expect.objectContaining({
        level: 'error',
        code: 'DRAFT_SAVE_FAILED',
        draftId: 'draft-1',
        cause: '',
      }),
    ]);
  });

  it('a failing write logs its cause', async () => {
    generatedPlan();
    storage.set = () => Promise.reject(new Error('ổ đĩa đầy'));
    await saveLessonPlanDraft(deps);
    expect(log.named('draft-save-failed')[0]).toMatchObject({ cause: 'Error: ổ đĩa đầy' });
    expect(store.getState().dirty).toBe(true);
  });
});
