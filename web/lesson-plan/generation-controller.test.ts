// @vitest-environment node
// The controller against the local fake of the service and against the offline demo.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { FakeService } from '../../tools/fake-service/server.mjs';
import { createApiClient } from '../api/client';
import { createDemoLessonPlanGenerator } from '../api/demo-lesson-plan-generator';
import type { LessonPlanGenerator } from '../api/generators';
import { createHttpLessonPlanGenerator } from '../api/http-lesson-plan-generator';
import { platformTransport } from '../api/service-clients';
import { startFakeWithTeacher } from '../api/testing/fake';
import { countingIds as requestIds } from '../api/testing/fixtures';
import { sleep } from '../core/abort';
import { createLessonPlanDraftRepository } from './drafts';
import {
  createLessonPlanController,
  isSaveShortcut,
  type LessonPlanController,
} from './generation-controller';
import { resetLessonPlanStore, useLessonPlanStore } from './lesson-plan-store';
import { ACTIVITY_KEYS, type ActivityKey } from './records';
import {
  PROFILE,
  countingIds,
  deferred,
  fixedClock,
  logLines,
  memoryStorage,
  readyConfig,
  type LogLines,
  type MemoryStorage,
} from './testing/fixtures';

const store = useLessonPlanStore;
const OVERVIEW = '/v1/lesson-plan/overview';
const ACTIVITY = '/v1/lesson-plan/activity';

let fake: FakeService;
let token: string;
beforeAll(async () => {
  ({ fake, token } = await startFakeWithTeacher());
});
afterAll(async () => {
  await fake.close();
});

interface Harness {
  c: LessonPlanController;
  log: LogLines;
  storage: MemoryStorage;
  navigations: Array<[string, unknown]>;
  route: { draftId: string | undefined };
}

const open: LessonPlanController[] = [];

function harness(generator: LessonPlanGenerator): Harness {
  const log = logLines();
  const storage = memoryStorage();
  const navigations: Array<[string, unknown]> = [];
  const route = { draftId: undefined as string | undefined };
  const c = createLessonPlanController({
    deps: {
      generator,
      drafts: createLessonPlanDraftRepository(storage, log.logger),
      clock: fixedClock('2026-11-03T01:30:00.000Z'),
      ids: countingIds(),
      logger: log.logger,
    },
    profile: () => PROFILE,
    route: { draftId: () => route.draftId, navigate: (to, o) => navigations.push([to, o]) },
  });
  c.open();
  open.push(c);
  return { c, log, storage, navigations, route };
}

function httpGenerator(): LessonPlanGenerator {
  return createHttpLessonPlanGenerator(
    createApiClient({
      baseUrl: fake.url,
      fetch: platformTransport,
      ids: requestIds('rq'),
      appVersion: '0.2.1',
      auth: { accessToken: async () => token, refreshAccess: async () => token },
    }),
  );
}

/** The parts the fake was asked for, in arrival order: "overview" or "key#variant". */
function asked(): string[] {
  return fake.requests
    .filter((r) => r.method === 'POST')
    .map((r) => {
      if (r.path === OVERVIEW) return 'overview';
      const body = r.json as { activity: string; variant: number };
      return `${body.activity}#${body.variant}`;
    });
}

const statuses = () => {
  const s = store.getState();
  return [s.overview.status, ...ACTIVITY_KEYS.map((k) => s.activities[k].status)];
};
const codes = () => {
  const s = store.getState();
  return [s.overview.errorCode, ...ACTIVITY_KEYS.map((k) => s.activities[k].errorCode)];
};

async function until(check: () => boolean, what = 'condition'): Promise<void> {
  const end = Date.now() + 5000;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(5);
  }
}

const activityReply = (t: string) => ({
  muc_tieu: `Mục tiêu ${t}`,
  noi_dung: 'Nội dung',
  san_pham: '$x$',
  steps: ['chuyen_giao', 'thuc_hien', 'bao_cao', 'ket_luan'].map((key) => ({
    key,
    gv_hs: `GV ${key}`,
    du_kien: 'DK',
  })),
});

beforeEach(() => {
  resetLessonPlanStore();
  store.getState().reset(readyConfig());
});
afterEach(() => {
  for (const c of open.splice(0)) c.close();
  fake.clearScripts();
  fake.clearRequests();
});

describe('against the local fake service', () => {
  it('asks for the overview, then each activity in order with variant 0, one at a time', async () => {
    const { c, log } = harness(httpGenerator());
    await c.generate();
    expect(asked()).toEqual(['overview', 'mo_dau#0', 'hinh_thanh#0', 'luyen_tap#0', 'van_dung#0']);
    // Each request started only after the previous reply had arrived.
    const times = fake.requests.filter((r) => r.method === 'POST').map((r) => r.at);
    expect([...times].sort((a, b) => a - b)).toEqual(times);
    expect(statuses()).toEqual(['done', 'done', 'done', 'done', 'done']);
    const s = store.getState();
    expect(s).toMatchObject({ locked: true, dirty: true });
    expect(s.request?.issuedAt).toBe('2026-11-03T01:30:00.000Z');
    expect(s.activities.mo_dau.content?.steps.map((x) => x.key)).toEqual([
      'chuyen_giao',
      'thuc_hien',
      'bao_cao',
      'ket_luan',
    ]);
    expect(log.lines.map((l) => [l.level, l.msg, l.lessonId])).toEqual([
      ['info', 'lesson-plan-generate', 'KNTT-T12-C1-B-1'],
    ]);
  });

  it('a failed overview still runs the four activities; every failure keeps its code and writes its own line', async () => {
    fake.script(OVERVIEW, {
      status: 429,
      body: {
        error: { code: 'QUOTA_EXCEEDED', message: 'hết lượt', resetAt: '2026-11-03T17:00:00Z' },
      },
    });
    fake.script(
      ACTIVITY,
      { status: 200, body: activityReply('1') },
      { status: 200, body: { muc_tieu: 'thiếu bước' } },
      { status: 503, body: { error: { code: 'LLM_UNAVAILABLE', message: 'bận' } } },
    );
    const { c, log } = harness(httpGenerator());
    await c.generate();
    expect(asked()).toEqual(['overview', 'mo_dau#0', 'hinh_thanh#0', 'luyen_tap#0', 'van_dung#0']);
    expect(statuses()).toEqual(['error', 'done', 'error', 'error', 'done']);
    expect(codes()).toEqual([
      'QUOTA_EXCEEDED',
      undefined,
      'GENERATION_INVALID',
      'LLM_UNAVAILABLE',
      undefined,
    ]);
    const sentIds = fake.requests
      .filter((r) => r.method === 'POST')
      .map((r) => r.headers['x-request-id']);
    expect(log.named('generation-failed')).toEqual([
      expect.objectContaining({
        level: 'error',
        code: 'QUOTA_EXCEEDED',
        part: 'overview',
        serverRequestId: sentIds[0],
      }),
      // The reply's shape is checked after the call, so no request id travels with it.
      expect.objectContaining({
        code: 'GENERATION_INVALID',
        part: 'hinh_thanh',
        serverRequestId: '',
      }),
      expect.objectContaining({
        code: 'LLM_UNAVAILABLE',
        part: 'luyen_tap',
        serverRequestId: sentIds[3],
      }),
    ]);
  });

  it('leaving during activity 2: activity 1 done, 2–4 failed without a code, one abort line, 3–4 never asked', async () => {
    fake.script(ACTIVITY, { status: 200, body: activityReply('1') }, { hang: true });
    const { c, log } = harness(httpGenerator());
    const running = c.generate();
    await until(() => asked().length === 3, 'activity 2 to be asked');
    c.close();
    await running;
    await sleep(50);
    expect(statuses()).toEqual(['done', 'done', 'error', 'error', 'error']);
    expect(codes()).toEqual([undefined, undefined, undefined, undefined, undefined]);
    expect(asked()).toEqual(['overview', 'mo_dau#0', 'hinh_thanh#0']);
    expect(log.named('lesson-plan-generate-aborted')).toEqual([
      expect.objectContaining({ level: 'info', reason: 'leave-screen' }),
    ]);
    expect(log.named('generation-failed')).toEqual([]);
    // Closing again, or a page closing with nothing being written, logs nothing more.
    c.close();
    harness(httpGenerator()).c.close();
    expect(log.named('lesson-plan-generate-aborted')).toHaveLength(1);
  });

  it('"Thử lại" sends the same variant again; "Tạo lại" raises it by one', async () => {
    fake.script(ACTIVITY, {
      status: 500,
      body: { error: { code: 'LLM_TIMEOUT', message: 'chậm' } },
    });
    const { c } = harness(httpGenerator());
    await c.generate();
    expect(store.getState().activities.mo_dau).toMatchObject({ status: 'error', variant: 0 });
    fake.clearRequests();

    await c.regenerate('mo_dau', 'retry');
    await c.regenerate('hinh_thanh', 'next');
    await c.regenerate('hinh_thanh', 'next');
    await c.regenerate('hinh_thanh', 'next');
    expect(asked()).toEqual(['mo_dau#0', 'hinh_thanh#1', 'hinh_thanh#2', 'hinh_thanh#3']);
    expect(store.getState().activities.mo_dau).toMatchObject({ status: 'done', variant: 0 });
    expect(store.getState().activities.hinh_thanh).toMatchObject({ status: 'done', variant: 3 });
  });

  it('a failed regeneration keeps the new variant and the old content unseen; a save stores both, and the draft opens it as done', async () => {
    const { c, storage } = harness(httpGenerator());
    await c.generate();
    const before = store.getState().activities.van_dung.content;
    fake.script(ACTIVITY, {
      status: 500,
      body: { error: { code: 'LLM_TIMEOUT', message: 'chậm' } },
    });
    await c.regenerate('van_dung', 'next');
    expect(store.getState().activities.van_dung).toMatchObject({
      status: 'error',
      variant: 1,
      errorCode: 'LLM_TIMEOUT',
      content: before,
    });
    expect(await c.savePlan()).toBe(true);
    const [draft] = JSON.parse(storage.texts.get('lessonPlanDrafts')!);
    expect(draft.activities.van_dung).toEqual({ content: before, variant: 1, edited: false });
    store.getState().loadDraft(draft);
    expect(store.getState().activities.van_dung).toMatchObject({ status: 'done', variant: 1 });
  });

  it('refuses to start twice, and regenerations while a part is being written', async () => {
    fake.script(OVERVIEW, { hang: true });
    const { c } = harness(httpGenerator());
    const first = c.generate();
    await until(() => asked().length === 1, 'the overview request');
    await c.generate();
    await c.regenerate('mo_dau', 'next');
    await c.retryOverview();
    expect(asked()).toEqual(['overview']);
    c.close();
    await first;
  });

  it('nothing starts, and nothing is logged, when no ticked outcome is in the catalogue', async () => {
    store.getState().patchConfig({ yccdCodes: ['TOAN11_KHONG_CO'] });
    const { c, log } = harness(httpGenerator());
    await c.generate();
    expect([asked(), log.lines, store.getState().locked]).toEqual([[], [], false]);
  });

  it('a reply that arrives after leaving changes nothing, even from a generator that ignores cancellation', async () => {
    const http = httpGenerator();
    const gate = deferred();
    const late: LessonPlanGenerator = {
      generateOverview: (r) => http.generateOverview(r),
      // Holds the fake's real reply until after the page has closed.
      generateActivity: async (r, k, v) => {
        const reply = await http.generateActivity(r, k, v);
        await gate.promise;
        return reply;
      },
    };
    const { c, log } = harness(late);
    const running = c.generate();
    await until(() => asked().length === 2, 'activity 1 to be asked');
    c.close();
    const after = store.getState();
    gate.resolve();
    await running;
    expect(store.getState()).toBe(after);
    expect(statuses()).toEqual(['done', 'error', 'error', 'error', 'error']);
    expect(log.named('generation-failed')).toEqual([]);
  });

  it.each<[string, () => void, string]>([
    ['restarted', () => open[0].restartPlan(), 'idle'],
    ['reset on sign-out', () => resetLessonPlanStore(), 'idle'],
    [
      'replaced by an opened draft',
      () =>
        store.getState().loadDraft({
          ...JSON.parse('{"overview":null,"activities":{}}'),
          id: 'khac',
          title: 'Giáo án khác',
          createdAt: '2026-10-01T00:00:00.000Z',
          updatedAt: '2026-10-01T00:00:00.000Z',
          config: readyConfig(),
          request: { ...store.getState().request! },
        }),
      'error',
    ],
  ])(
    'a reply never lands in another plan: the plan %s under a regeneration',
    async (_name, change, status) => {
      const http = httpGenerator();
      const gate = deferred();
      let holding = false;
      let seen: AbortSignal | undefined;
      const held: LessonPlanGenerator = {
        generateOverview: (r) => http.generateOverview(r),
        // Ignores cancellation: the fake's real reply comes back after the change.
        generateActivity: async (r, k, v, signal) => {
          if (!holding) return http.generateActivity(r, k, v, signal);
          seen = signal;
          const reply = await http.generateActivity(r, k, v);
          await gate.promise;
          return reply;
        },
      };
      const { c } = harness(held);
      await c.generate();
      holding = true;
      const again = c.regenerate('luyen_tap', 'next');
      await until(() => seen !== undefined && asked().length === 6, 'the regeneration');
      change();
      expect(seen?.aborted).toBe(true);
      const after = store.getState();
      gate.resolve();
      await again;
      expect(store.getState()).toBe(after);
      expect(statuses()).toEqual(Array(5).fill(status));
    },
  );
});

describe('against the demo generator', () => {
  /** The demo, recording what it is asked; the activity numbered `hold` waits until cancelled. */
  function demo(hold?: number) {
    const calls: string[] = [];
    let activities = 0;
    const inner = createDemoLessonPlanGenerator({
      sleep: (ms, signal) => sleep(ms === 600 && ++activities === hold ? 60_000 : 1, signal),
    });
    const generator: LessonPlanGenerator = {
      generateOverview: (r, s) => (calls.push('overview'), inner.generateOverview(r, s)),
      generateActivity: (r, k, v, s) => (
        calls.push(`${k}#${v}`),
        inner.generateActivity(r, k, v, s)
      ),
    };
    return { generator, calls };
  }

  it('writes the whole plan in the fixed order with the demo content', async () => {
    const { generator, calls } = demo();
    const { c } = harness(generator);
    await c.generate();
    expect(calls).toEqual(['overview', 'mo_dau#0', 'hinh_thanh#0', 'luyen_tap#0', 'van_dung#0']);
    expect(statuses()).toEqual(['done', 'done', 'done', 'done', 'done']);
    expect(JSON.stringify(store.getState().activities.mo_dau.content)).toContain(
      'Gợi động cơ tìm hiểu mối liên hệ giữa dấu của đạo hàm',
    );
  });

  it('leaving during activity 2 stops the sequence there', async () => {
    const { generator, calls } = demo(2);
    const { c, log } = harness(generator);
    const running = c.generate();
    await until(() => calls.length === 3, 'activity 2');
    c.close();
    await running;
    expect(calls).toEqual(['overview', 'mo_dau#0', 'hinh_thanh#0']);
    expect(statuses()).toEqual(['done', 'done', 'error', 'error', 'error']);
    expect(codes().every((x) => x === undefined)).toBe(true);
    expect(log.named('lesson-plan-generate-aborted')).toHaveLength(1);
  });

  it('regenerate and retry choose the variant the same way', async () => {
    const { generator, calls } = demo();
    const { c } = harness(generator);
    await c.generate();
    calls.length = 0;
    await c.regenerate('mo_dau', 'next');
    await c.regenerate('mo_dau', 'next');
    await c.regenerate('mo_dau', 'retry');
    expect(calls).toEqual(['mo_dau#1', 'mo_dau#2', 'mo_dau#2']);
    // Variant 2 of the worked lesson comes from its own set again (even parity).
    expect(JSON.stringify(store.getState().activities.mo_dau.content)).toContain('Gợi động cơ');
  });

  it('a successful overview retry on a plan opened from a draft marks it unsaved', async () => {
    const { generator } = demo();
    const { c } = harness(generator);
    await c.generate();
    await c.savePlan();
    const s = store.getState();
    store.getState().loadDraft({
      id: s.draftId!,
      title: 'Giáo án',
      createdAt: s.createdAt!,
      updatedAt: s.createdAt!,
      config: s.config,
      request: s.request!,
      overview: null,
      activities: {} as Record<ActivityKey, never>,
    });
    expect(store.getState().dirty).toBe(false);
    await c.retryOverview();
    expect(store.getState().overview.status).toBe('done');
    expect(store.getState().dirty).toBe(true);
  });
});

describe('page actions', () => {
  it('savePlan: true and the saved notice on success; false and the error on failure, cleared by the next save', async () => {
    const { generator } = { generator: createDemoLessonPlanGenerator({ sleep: async () => {} }) };
    const { c, storage } = harness(generator);
    expect(await c.savePlan()).toBe(false);
    expect(c.page.getState()).toMatchObject({ saving: false, savedNotice: false, saveError: null });
    await c.generate();
    storage.texts.set('lessonPlanDrafts', '"hỏng"');
    expect(await c.savePlan()).toBe(false);
    expect(c.page.getState().saveError?.code).toBe('DRAFT_SAVE_FAILED');
    storage.texts.delete('lessonPlanDrafts');
    const gate = deferred();
    storage.gate = gate.promise;
    const saving = c.savePlan();
    expect(c.page.getState()).toMatchObject({ saving: true, saveError: null });
    // A second save while one is being written writes nothing and keeps the indicator on.
    expect(await c.savePlan()).toBe(false);
    expect(c.page.getState().saving).toBe(true);
    gate.resolve();
    expect(await saving).toBe(true);
    expect(c.page.getState()).toMatchObject({ saving: false, savedNotice: true });
    expect(storage.writes).toBe(1);
  });

  it('restart: asks first only when unsaved, keeps the configuration, and leaves a draft address', async () => {
    const { c, navigations, route } = harness(
      createDemoLessonPlanGenerator({ sleep: async () => {} }),
    );
    await c.generate();
    c.requestRestart();
    expect(c.page.getState().pendingConfirmation).toEqual({ kind: 'restart' });
    c.cancelPending();
    expect(store.getState().locked).toBe(true);
    await c.savePlan();
    route.draftId = store.getState().draftId!;
    c.requestRestart();
    expect(c.page.getState()).toMatchObject({ pendingConfirmation: null, savedNotice: false });
    expect(store.getState()).toMatchObject({ locked: false, draftId: null, config: readyConfig() });
    expect(navigations).toEqual([['/giao-an', { replace: true, state: { keepConfig: true } }]]);
  });

  it('regenerating a hand-edited activity asks first; confirming regenerates with the next variant', async () => {
    const { c } = harness(createDemoLessonPlanGenerator({ sleep: async () => {} }));
    await c.generate();
    store.getState().editActivity('luyen_tap', store.getState().activities.mo_dau.content!);
    c.requestRegenerate('luyen_tap');
    expect(c.page.getState().pendingConfirmation).toEqual({ kind: 'regenerate', key: 'luyen_tap' });
    c.confirmPending();
    expect(c.page.getState().pendingConfirmation).toBeNull();
    await until(() => store.getState().activities.luyen_tap.status === 'done');
    expect(store.getState().activities.luyen_tap).toMatchObject({ variant: 1, edited: false });
  });

  it.each<[string, Partial<KeyboardEvent>, boolean]>([
    ['Ctrl+S', { ctrlKey: true, key: 's' }, true],
    ['Ctrl+S with Caps Lock', { ctrlKey: true, key: 'S' }, true],
    ['Ctrl+Meta+S', { ctrlKey: true, metaKey: true, key: 's' }, true],
    ['Ctrl+Shift+S', { ctrlKey: true, shiftKey: true, key: 'S' }, false],
    ['Ctrl+Alt+S', { ctrlKey: true, altKey: true, key: 's' }, false],
    ['Meta+S', { metaKey: true, key: 's' }, false],
    ['S alone', { key: 's' }, false],
    ['no key value', { ctrlKey: true }, false],
  ])('%s is the save shortcut: %s', (_name, e, expected) => {
    expect(isSaveShortcut({ altKey: false, shiftKey: false, ctrlKey: false, ...e })).toBe(expected);
  });

  it('Ctrl+S while a part is being written prevents the default action and saves nothing', async () => {
    const gate = deferred();
    const { c, storage } = harness({
      generateOverview: async () => {
        await gate.promise;
        throw new Error('never');
      },
      generateActivity: async () => {
        throw new Error('never');
      },
    });
    const running = c.generate();
    let prevented = 0;
    c.handleKeyDown({
      key: 's',
      ctrlKey: true,
      altKey: false,
      shiftKey: false,
      preventDefault: () => prevented++,
    });
    c.handleKeyDown({
      key: 's',
      ctrlKey: true,
      altKey: false,
      shiftKey: true,
      preventDefault: () => prevented++,
    });
    await sleep(10);
    expect([prevented, storage.writes]).toEqual([1, 0]);
    gate.resolve();
    await running;
    c.handleKeyDown({
      key: 's',
      ctrlKey: true,
      altKey: false,
      shiftKey: false,
      preventDefault: () => prevented++,
    });
    await until(() => storage.writes === 1, 'the save');
    expect(prevented).toBe(2);
  });
});
