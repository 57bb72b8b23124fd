import { beforeEach, describe, expect, it } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
import { emptyLessonPlanConfig } from './config';
import type { LessonPlanDraft } from './drafts';
import {
  freshLessonPlanState,
  isGenerating,
  resetLessonPlanStore,
  useLessonPlanStore,
  type LessonPlanState,
} from './lesson-plan-store';
import type { LessonPlanActivity, LessonPlanOverview } from './records';
import { lessonPlanRequest } from '../api/testing/fixtures';
import { resetUiStores } from '../core/app/ui-stores';
import { readyConfig } from './testing/fixtures';

const store = useLessonPlanStore;
const md = parseMarkdownLite;
const overview = (t = 'o'): LessonPlanOverview => ({
  competencies: md(`NL ${t}`),
  qualities: md(`PC ${t}`),
  equipment: md(`TB ${t}`),
});
const activity = (t = 'a'): LessonPlanActivity => ({
  muc_tieu: md(`MT ${t}`),
  noi_dung: md(`ND ${t}`),
  san_pham: md(`SP ${t}`),
  steps: [{ key: 'chuyen_giao', gv_hs: md('GV'), du_kien: md('DK') }],
});

/** The state without the bookkeeping counters. */
const data = (s: LessonPlanState = store.getState()) => ({
  draftId: s.draftId,
  createdAt: s.createdAt,
  config: s.config,
  locked: s.locked,
  request: s.request,
  overview: s.overview,
  activities: s.activities,
  dirty: s.dirty,
});

beforeEach(() => resetLessonPlanStore());

describe('actions', () => {
  it('starts in the initial state', () => {
    expect(data()).toEqual({
      draftId: null,
      createdAt: null,
      config: emptyLessonPlanConfig(),
      locked: false,
      request: null,
      overview: { status: 'idle', content: null },
      activities: {
        mo_dau: { status: 'idle', content: null, variant: 0, edited: false },
        hinh_thanh: { status: 'idle', content: null, variant: 0, edited: false },
        luyen_tap: { status: 'idle', content: null, variant: 0, edited: false },
        van_dung: { status: 'idle', content: null, variant: 0, edited: false },
      },
      dirty: false,
    });
  });

  it('start locks the plan, marks every part loading and refuses configuration changes', () => {
    store.getState().reset(readyConfig());
    store.getState().patchConfig({ periodsInput: '4' });
    expect(store.getState().config.periodsInput).toBe('4');
    const request = lessonPlanRequest();
    store.getState().start(request);
    const s = store.getState();
    expect([s.locked, s.request, s.dirty, s.overview.status]).toEqual([
      true,
      request,
      true,
      'loading',
    ]);
    expect(Object.values(s.activities).map((a) => a.status)).toEqual(Array(4).fill('loading'));
    expect(isGenerating(s)).toBe(true);
    s.patchConfig({ periodsInput: '9' });
    expect(store.getState().config.periodsInput).toBe('4');
  });

  it('setActivity merges, keeps absent fields and removes a field given as undefined', () => {
    store.getState().start(lessonPlanRequest());
    const content = activity();
    store
      .getState()
      .setActivity('mo_dau', { status: 'error', variant: 2, errorCode: 'LLM_TIMEOUT' });
    store.getState().setActivity('mo_dau', { status: 'loading', errorCode: undefined });
    expect(store.getState().activities.mo_dau).toEqual({
      status: 'loading',
      content: null,
      variant: 2,
      edited: false,
    });
    expect('errorCode' in store.getState().activities.mo_dau).toBe(false);
    store.getState().setActivity('mo_dau', { status: 'done', content });
    expect(store.getState().activities.mo_dau.content).toBe(content);
  });

  it('hand edits mark the plan dirty; an overview without content ignores edits', () => {
    store.getState().start(lessonPlanRequest());
    store.getState().editOverview({ qualities: md('x') });
    expect(store.getState().overview.content).toBeNull();
    store.getState().setOverview({ status: 'done', content: overview() });
    store.getState().markSaved('d-1', '2026-01-01T00:00:00.000Z');
    expect(store.getState().dirty).toBe(false);
    store.getState().editOverview({ qualities: md('mới') });
    expect(store.getState().overview.content).toEqual({ ...overview(), qualities: md('mới') });
    expect(store.getState().dirty).toBe(true);
    store.getState().markSaved('d-1', '2026-01-01T00:00:00.000Z');
    store.getState().editActivity('luyen_tap', activity('sửa'));
    expect(store.getState().activities.luyen_tap).toMatchObject({ edited: true });
    expect(store.getState().dirty).toBe(true);
  });

  it('abortPending turns only loading parts into failed parts, without a code', () => {
    store.getState().start(lessonPlanRequest());
    store.getState().setOverview({ status: 'done', content: overview() });
    store.getState().setActivity('mo_dau', { status: 'done', content: activity() });
    store.getState().abortPending();
    const s = store.getState();
    expect(s.overview.status).toBe('done');
    expect(s.activities.mo_dau.status).toBe('done');
    for (const key of ['hinh_thanh', 'luyen_tap', 'van_dung'] as const) {
      expect(s.activities[key]).toEqual({
        status: 'error',
        content: null,
        variant: 0,
        edited: false,
      });
    }
  });

  it('unlock keeps only the configuration, and a new plan number', () => {
    store.getState().reset(readyConfig());
    const before = store.getState().plan;
    store.getState().start(lessonPlanRequest());
    store.getState().markSaved('d-1', '2026-01-01T00:00:00.000Z');
    store.getState().unlock();
    expect(data()).toMatchObject({ draftId: null, createdAt: null, locked: false, request: null });
    expect(store.getState().config).toEqual(readyConfig());
    expect(store.getState().plan).not.toBe(before);
  });

  it('markSaved with a mark clears the flag only when nothing changed since, and only for the same plan', () => {
    store.getState().start(lessonPlanRequest());
    const { revision, plan } = store.getState();
    store.getState().markSaved('d-1', 't0', { revision, plan });
    expect([store.getState().draftId, store.getState().dirty]).toEqual(['d-1', false]);

    store.getState().editActivity('mo_dau', activity());
    const mark = { revision: store.getState().revision, plan };
    store.getState().editActivity('mo_dau', activity('sau'));
    store.getState().markSaved('d-1', 't0', mark);
    expect(store.getState().dirty).toBe(true);

    store.getState().unlock();
    store.getState().markSaved('d-1', 't0', { revision: store.getState().revision, plan });
    expect(store.getState().draftId).toBeNull();
  });

  it('the shell’s reset of page stores puts the plan back to its initial state', () => {
    store.getState().start(lessonPlanRequest());
    resetUiStores();
    expect(data()).toEqual(data(freshLessonPlanState(emptyLessonPlanConfig())));
  });
});

const storedDraft = (over: Record<string, unknown> = {}): Record<string, unknown> => ({
  id: 'd-7',
  title: 'Giáo án Bài 1',
  createdAt: '2026-10-01T00:00:00.000Z',
  updatedAt: '2026-10-02T00:00:00.000Z',
  config: readyConfig(),
  request: lessonPlanRequest({ issuedAt: '2026-10-01T00:00:00.000Z' }),
  overview: overview(),
  activities: {
    mo_dau: { content: activity('1'), variant: 0, edited: false },
    hinh_thanh: { content: activity('2'), variant: 3, edited: true },
    luyen_tap: { content: null, variant: 1, edited: false },
    van_dung: { content: activity('4'), variant: 0, edited: false },
  },
  ...over,
});

const load = (d: Record<string, unknown>) =>
  store.getState().loadDraft(d as unknown as LessonPlanDraft);

describe('loadDraft', () => {
  it('opens a well-formed draft locked and saved, parts done or failed by their content', () => {
    const d = storedDraft();
    load(d);
    const s = store.getState();
    expect(data(s)).toEqual({
      draftId: 'd-7',
      createdAt: '2026-10-01T00:00:00.000Z',
      config: readyConfig(),
      locked: true,
      request: d.request,
      overview: { status: 'done', content: overview() },
      activities: {
        mo_dau: { status: 'done', content: activity('1'), variant: 0, edited: false },
        hinh_thanh: { status: 'done', content: activity('2'), variant: 3, edited: true },
        luyen_tap: { status: 'error', content: null, variant: 1, edited: false },
        van_dung: { status: 'done', content: activity('4'), variant: 0, edited: false },
      },
      dirty: false,
    });
  });

  it('dates a request without a start time by the draft’s last save', () => {
    const request = { ...lessonPlanRequest() } as Record<string, unknown>;
    delete request.issuedAt;
    load(storedDraft({ request }));
    expect(store.getState().request?.issuedAt).toBe('2026-10-02T00:00:00.000Z');
    load(storedDraft({ request: { ...request, issuedAt: '' } }));
    expect(store.getState().request?.issuedAt).toBe('2026-10-02T00:00:00.000Z');
  });

  it('opens a damaged draft without a crash: wrong types repaired, damaged parts failed, documents sanitised', () => {
    const script = {
      type: 'doc',
      content: [
        {
          type: 'heading',
          content: [{ type: 'text', text: 'Tiêu đề', marks: [{ type: 'link' }] }],
        },
        { type: 'image', attrs: { src: 'javascript:alert(1)' } },
      ],
    };
    load(
      storedDraft({
        config: {
          bookSeries: 7,
          grade: '12',
          chapterId: null,
          yccdCodes: 'TOAN12_GT_C1_01',
          digitalTools: ['geogebra', 5, null],
          methods: { mo_dau: 'tram', hinh_thanh: 3 },
          extra: true,
        },
        request: {
          ...lessonPlanRequest(),
          profile: 'THPT',
          lesson: { id: 5, title: 'Bài 1' },
          yccd: [null, { code: 'X', text: 'Y', cognitiveLevel: 'hieu' }, { code: 1 }],
          methods: { mo_dau: { code: 'tram', label: 'Dạy học theo trạm' }, luyen_tap: 'x' },
          digitalTools: 'geogebra',
        },
        overview: { competencies: script, qualities: 'text', equipment: script },
        activities: {
          mo_dau: { content: { ...activity(), muc_tieu: script }, variant: -2, edited: 'yes' },
          hinh_thanh: { content: { ...activity(), steps: 'none' }, variant: 1.5 },
          luyen_tap: 'slot',
          // van_dung missing altogether
        },
      }),
    );
    const s = store.getState();
    expect(s.config).toEqual({
      ...emptyLessonPlanConfig(),
      digitalTools: ['geogebra'],
      methods: { ...emptyLessonPlanConfig().methods, mo_dau: 'tram' },
    });
    expect(s.request?.profile).toEqual({
      schoolName: '',
      department: '',
      fullName: '',
      educationDept: '',
      place: '',
    });
    expect(s.request?.lesson).toEqual({
      id: '',
      title: 'Bài 1',
      periods: 0,
      yccdCodes: [],
      bookSeries: '',
    });
    expect(s.request?.yccd).toEqual([{ code: 'X', text: 'Y', cognitiveLevel: 'hieu' }]);
    expect(s.request?.methods.mo_dau).toEqual({ code: 'tram', label: 'Dạy học theo trạm' });
    expect(s.request?.methods.luyen_tap).toEqual({ code: 'tro_choi', label: 'Trò chơi' });
    expect(s.request?.digitalTools).toEqual([]);
    // The overview has a field that is not a document: it opens as a failed part.
    expect(s.overview).toEqual({ status: 'error', content: null });
    expect(s.activities.mo_dau).toEqual({
      status: 'done',
      content: {
        ...activity(),
        muc_tieu: {
          type: 'doc',
          content: [
            { type: 'paragraph', content: [{ type: 'text', text: 'Tiêu đề' }] },
            { type: 'paragraph' },
          ],
        },
      },
      variant: 0,
      edited: false,
    });
    expect(s.activities.hinh_thanh).toEqual({
      status: 'error',
      content: null,
      variant: 0,
      edited: false,
    });
    expect(s.activities.luyen_tap).toEqual({
      status: 'error',
      content: null,
      variant: 0,
      edited: false,
    });
    expect(s.activities.van_dung).toEqual({
      status: 'error',
      content: null,
      variant: 0,
      edited: false,
    });
    expect([s.locked, s.dirty, s.draftId]).toEqual([true, false, 'd-7']);
  });

  it('drops unusable steps but keeps the usable ones in their order', () => {
    const steps = [
      { key: 'thuc_hien', gv_hs: md('b'), du_kien: md('b') },
      'step',
      { key: 3, gv_hs: md('x'), du_kien: md('x') },
      { key: 'chuyen_giao', gv_hs: md('a') },
      { key: 'buoc_la', gv_hs: md('c'), du_kien: md('c') },
    ];
    load(
      storedDraft({ activities: { mo_dau: { content: { ...activity(), steps }, variant: 0 } } }),
    );
    expect(store.getState().activities.mo_dau.content?.steps.map((s) => s.key)).toEqual([
      'thuc_hien',
      'buoc_la',
    ]);
  });
});
