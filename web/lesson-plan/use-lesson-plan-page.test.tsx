// The page's wiring, as the lesson-plan page will use it: the opening rules at /giao-an and
// /giao-an/:draftId, leaving the page, Ctrl+S, the saver and the unsaved flag.
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import {
  MemoryRouter,
  Route,
  Routes,
  useLocation,
  useNavigate,
  useNavigationType,
  useParams,
} from 'react-router';
import { createDemoLessonPlanGenerator } from '../api/demo-lesson-plan-generator';
import { sleep } from '../core/abort';
import {
  anyDirty,
  dirtySourcesStore,
  reset as resetDirty,
  saveAllDirty,
} from '../core/unsaved/dirty-sources';
import { parseMarkdownLite } from '../richdoc/markup';
import { defaultLessonPlanConfig, type LessonPlanProfile } from './config';
import { createLessonPlanDraftRepository, type LessonPlanDraft } from './drafts';
import type { LessonPlanController, LessonPlanControllerDeps } from './generation-controller';
import { resetLessonPlanStore, useLessonPlanStore } from './lesson-plan-store';
import { useLessonPlanPage } from './use-lesson-plan-page';
import {
  PROFILE,
  countingIds,
  deferred,
  logLines,
  memoryStorage,
  readyConfig,
  tickingClock,
  type LogLines,
  type MemoryStorage,
} from './testing/fixtures';

const store = useLessonPlanStore;
let storage: MemoryStorage;
let log: LogLines;
let deps: LessonPlanControllerDeps;
let controller: LessonPlanController | null;
let go: (to: string, state?: unknown) => void;

function Page({ profile }: { profile: LessonPlanProfile }) {
  const { draftId } = useParams();
  const page = useLessonPlanPage({ deps, profile, draftId });
  controller = page.controller;
  if (page.opening) return <p role="status">Đang mở giáo án…</p>;
  return <p>kế hoạch {store.getState().draftId ?? 'mới'}</p>;
}

function Start() {
  const location = useLocation();
  const type = useNavigationType();
  const notice = (location.state as { notice?: string } | null)?.notice;
  return (
    <p>
      trang đầu {type} {notice}
    </p>
  );
}

function Nav() {
  const navigate = useNavigate();
  go = (to, state) => navigate(to, { state });
  return null;
}

function tree(path: string, profile = PROFILE) {
  return (
    <MemoryRouter initialEntries={[path]}>
      <Nav />
      <Routes>
        <Route index element={<Start />} />
        <Route path="giao-an/:draftId?" element={<Page profile={profile} />} />
        <Route path="khac" element={<p>trang khác</p>} />
      </Routes>
    </MemoryRouter>
  );
}

function show(path: string, profile = PROFILE, strict = false) {
  const t = tree(path, profile);
  return render(strict ? <StrictMode>{t}</StrictMode> : t);
}

/** Opens a new plan and chooses a lesson on it, as the panel does. */
function showNewPlan(over: Parameters<typeof readyConfig>[0] = {}, strict = false) {
  const view = show('/giao-an', PROFILE, strict);
  act(() => store.getState().patchConfig(readyConfig(over)));
  return view;
}

beforeEach(() => {
  resetLessonPlanStore();
  resetDirty();
  storage = memoryStorage();
  log = logLines();
  controller = null;
  deps = {
    generator: createDemoLessonPlanGenerator({ sleep: (_ms, signal) => sleep(1, signal) }),
    drafts: createLessonPlanDraftRepository(storage, log.logger),
    clock: tickingClock('2026-11-03T01:00:00.000Z'),
    ids: countingIds(),
    logger: log.logger,
  };
});
afterEach(cleanup);

/** A plan generated and saved on the page, then the page left. */
async function savedPlan(over: Parameters<typeof readyConfig>[0] = {}): Promise<LessonPlanDraft> {
  resetLessonPlanStore();
  const view = showNewPlan(over);
  await act(() => controller!.generate());
  await act(async () => void (await controller!.savePlan()));
  view.unmount();
  return JSON.parse(storage.texts.get('lessonPlanDrafts')!)[0];
}

const drafts = (): LessonPlanDraft[] => JSON.parse(storage.texts.get('lessonPlanDrafts') ?? '[]');

describe('opening rules', () => {
  it('reopening /giao-an/<id> in a new session loads the draft; saving keeps its id and creation time and moves it to the front', async () => {
    const first = await savedPlan();
    // Another plan saved after it.
    await savedPlan({ lessonId: 'KNTT-T12-C1-B-2', yccdCodes: ['TOAN12_GT_C1_03'] });
    expect(drafts().map((d) => d.id)).toEqual(['draft-2', 'draft-1']);

    resetLessonPlanStore();
    show(`/giao-an/${first.id}`);
    expect(screen.getByRole('status')).toHaveTextContent('Đang mở giáo án…');
    await screen.findByText('kế hoạch draft-1');
    expect(store.getState()).toMatchObject({
      locked: true,
      dirty: false,
      createdAt: first.createdAt,
    });

    act(() => store.getState().editActivity('van_dung', first.activities.mo_dau.content!));
    const e = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(e));
    expect(e.defaultPrevented).toBe(true);
    await waitFor(() => expect(drafts().map((d) => d.id)).toEqual(['draft-1', 'draft-2']));
    expect(drafts()[0].createdAt).toBe(first.createdAt);
    expect(drafts()[0].updatedAt > first.updatedAt).toBe(true);
    expect(drafts()[0].activities.van_dung.edited).toBe(true);
  });

  it.each<[string, unknown]>([
    ['an id that is not stored', [{ id: 'khac' }]],
    ['a store that is not a list', { hỏng: true }],
    [
      'an entry whose lesson is not an object',
      [
        {
          id: 'x',
          title: 't',
          createdAt: 'a',
          updatedAt: 'b',
          config: {},
          request: { lesson: 'Bài 1' },
          activities: {},
        },
      ],
    ],
  ])(
    'a missing draft (%s) goes back to "/" with the notice, replacing the history entry',
    async (_name, stored) => {
      storage.texts.set('lessonPlanDrafts', JSON.stringify(stored));
      show('/giao-an/x');
      expect(
        await screen.findByText('trang đầu REPLACE Không tìm thấy giáo án.'),
      ).toBeInTheDocument();
      expect(log.named('draft-not-found')).toEqual([
        expect.objectContaining({ level: 'warn', code: 'DRAFT_NOT_FOUND' }),
      ]);
    },
  );

  it('a damaged stored draft opens without a crash, its damaged parts failed', async () => {
    storage.texts.set(
      'lessonPlanDrafts',
      JSON.stringify([
        {
          id: 'd-1',
          title: 'Giáo án',
          createdAt: '2026-01-01T00:00:00.000Z',
          updatedAt: '2026-01-02T00:00:00.000Z',
          config: { grade: 'mười hai', yccdCodes: null, methods: [] },
          request: { lesson: { title: 7 }, periods: '3', yccd: {} },
          overview: [],
          activities: { mo_dau: 5, hinh_thanh: { content: { muc_tieu: parseMarkdownLite('a') } } },
        },
      ]),
    );
    show('/giao-an/d-1');
    await screen.findByText('kế hoạch d-1');
    const s = store.getState();
    expect([s.overview.status, ...Object.values(s.activities).map((a) => a.status)]).toEqual(
      Array(5).fill('error'),
    );
    expect(s.config.yccdCodes).toEqual([]);
    expect(s.request?.lesson.title).toBe('');
    expect(s.request?.issuedAt).toBe('2026-01-02T00:00:00.000Z');
  });

  it('the address of the plan in memory shows that plan, unsaved edits included, without reading storage', async () => {
    const first = await savedPlan();
    act(() => store.getState().editActivity('mo_dau', first.activities.van_dung.content!));
    storage.get = () => Promise.reject(new Error('không được đọc'));
    show(`/giao-an/${first.id}`);
    expect(screen.getByText('kế hoạch draft-1')).toBeInTheDocument();
    expect(store.getState().dirty).toBe(true);
  });

  it('without a draft id: an unsaved plan shows again; a saved one starts over from the profile', async () => {
    await savedPlan();
    act(() => store.getState().markDirty());
    const again = show('/giao-an');
    expect(store.getState().draftId).toBe('draft-1');
    again.unmount();

    act(() => store.getState().markSaved('draft-1', '2026-01-01T00:00:00.000Z'));
    const profile = { ...PROFILE, bookSeries: 'CD' };
    show('/giao-an', profile);
    expect(store.getState()).toMatchObject({
      draftId: null,
      locked: false,
      config: defaultLessonPlanConfig(profile),
    });
  });

  it('keepConfig in the navigation keeps the configuration (after a restart)', async () => {
    store.getState().reset(readyConfig({ periodsInput: '5' }));
    render(
      <MemoryRouter initialEntries={[{ pathname: '/giao-an', state: { keepConfig: true } }]}>
        <Routes>
          <Route path="giao-an/:draftId?" element={<Page profile={PROFILE} />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(store.getState().config.periodsInput).toBe('5');
  });

  it('while shown, an address without an id or a new profile leaves the store alone; another id loads that draft', async () => {
    const first = await savedPlan();
    const second = await savedPlan({ lessonId: 'KNTT-T12-C1-B-2', yccdCodes: ['TOAN12_GT_C1_03'] });
    resetLessonPlanStore();
    const view = show(`/giao-an/${first.id}`);
    await screen.findByText('kế hoạch draft-1');
    act(() => go('/giao-an'));
    view.rerender(tree('/giao-an', { ...PROFILE, grades: [10], bookSeries: 'CD' }));
    expect(store.getState()).toMatchObject({ draftId: 'draft-1', locked: true });
    act(() => go(`/giao-an/${second.id}`));
    await screen.findByText('kế hoạch draft-2');
    expect(store.getState().request?.lesson.id).toBe('KNTT-T12-C1-B-2');
  });

  it('an answer that arrives after the address changed again is dropped', async () => {
    const first = await savedPlan();
    resetLessonPlanStore();
    const gate = deferred();
    const get = deps.drafts.get;
    deps.drafts.get = async (id) => {
      await gate.promise;
      return get(id);
    };
    show(`/giao-an/${first.id}`);
    act(() => go('/khac'));
    gate.resolve();
    await sleep(20);
    expect(store.getState().draftId).toBeNull();
    expect(screen.getByText('trang khác')).toBeInTheDocument();
  });

  it('StrictMode’s second start-up opens the draft once and shows it', async () => {
    const first = await savedPlan();
    resetLessonPlanStore();
    show(`/giao-an/${first.id}`, PROFILE, true);
    await screen.findByText('kế hoạch draft-1');
    expect(log.named('draft-not-found')).toEqual([]);
  });
});

describe('while the page is shown', () => {
  it('leaving while parts are being written marks them failed, logs once, and keeps the unsaved flag', async () => {
    // Activities take a minute each, so the page is left while the first one is written.
    deps.generator = createDemoLessonPlanGenerator({
      sleep: (ms, signal) => sleep(ms === 600 ? 60_000 : 1, signal),
    });
    const view = showNewPlan({}, true);
    let running!: Promise<void>;
    act(() => void (running = controller!.generate()));
    await waitFor(() => expect(store.getState().overview.status).toBe('done'));
    expect(store.getState().activities.mo_dau.status).toBe('loading');
    expect(dirtySourcesStore.getState().sources.get('lesson-plan')).toBe(true);
    view.unmount();
    await running;
    const s = store.getState();
    expect(Object.values(s.activities).map((a) => a.status)).toEqual(Array(4).fill('error'));
    expect(log.named('lesson-plan-generate-aborted')).toHaveLength(1);
    expect(anyDirty()).toBe(true);
    // The saver went with the page.
    expect(await saveAllDirty()).toEqual({ ok: false, failed: ['lesson-plan'] });
  });

  it('registers its saver under "lesson-plan" and follows the store’s unsaved flag', async () => {
    showNewPlan();
    await act(() => controller!.generate());
    expect(anyDirty()).toBe(true);
    await act(async () => expect(await saveAllDirty()).toEqual({ ok: true }));
    expect(dirtySourcesStore.getState().sources.get('lesson-plan')).toBe(false);
    expect(drafts()).toHaveLength(1);
  });

  it('Ctrl+S is handled in the whole window; Ctrl+Shift+S is not', async () => {
    showNewPlan();
    await act(() => controller!.generate());
    const shifted = new KeyboardEvent('keydown', {
      key: 'S',
      ctrlKey: true,
      shiftKey: true,
      cancelable: true,
    });
    fireEvent(document.body, shifted);
    expect(shifted.defaultPrevented).toBe(false);
    fireEvent.keyDown(document.body, { key: 's', ctrlKey: true });
    await waitFor(() => expect(drafts()).toHaveLength(1));
  });
});
