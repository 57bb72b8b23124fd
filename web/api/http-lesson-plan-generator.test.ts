// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeService } from '../../tools/fake-service/server.mjs';
import { AppError } from '../core/errors';
import { parseMarkdownLite } from '../richdoc/markup';
import { toPlainText } from '../richdoc/model';
import { createApiClient } from './client';
import { createHttpLessonPlanGenerator } from './http-lesson-plan-generator';
import { platformTransport } from './service-clients';
import { startFakeWithTeacher } from './testing/fake';
import { countingIds, lessonPlanRequest } from './testing/fixtures';

let fake: FakeService;
let token: string;
beforeAll(async () => {
  ({ fake, token } = await startFakeWithTeacher());
});
afterAll(async () => {
  await fake.close();
});
afterEach(() => {
  fake.clearScripts();
  fake.clearRequests();
});

function generator() {
  const client = createApiClient({
    baseUrl: fake.url,
    fetch: platformTransport,
    ids: countingIds(),
    appVersion: '0.2.1',
    auth: { accessToken: async () => token, refreshAccess: async () => token },
  });
  return createHttpLessonPlanGenerator(client);
}

const STEP = (key: string, gv = `gv ${key}`, dk = `dk ${key}`) => ({ key, gv_hs: gv, du_kien: dk });
const FOUR = ['chuyen_giao', 'thuc_hien', 'bao_cao', 'ket_luan'];
const activityReply = (steps: unknown) => ({
  muc_tieu: 'Mục tiêu **đậm**',
  noi_dung: '- ý một\n- ý hai',
  san_pham: '$y = x^2$',
  steps,
});

async function invalid(p: Promise<unknown>) {
  const e = await p.then(
    () => null,
    (x: unknown) => x,
  );
  expect(e).toBeInstanceOf(AppError);
  expect((e as AppError).code).toBe('GENERATION_INVALID');
  expect((e as AppError).message).toBe('máy chủ trả sai cấu trúc');
}

describe('request bodies', () => {
  it('sends the wire context in its order, without profile, catalogue extras or time stamp', async () => {
    await generator().generateOverview(lessonPlanRequest());
    const [r] = fake.requestsTo('/v1/lesson-plan/overview');
    expect(r.headers.authorization).toBe(`Bearer ${token}`);
    const body = r.json as Record<string, unknown>;
    expect(Object.keys(body)).toEqual([
      'subject',
      'grade',
      'bookSeries',
      'lesson',
      'periods',
      'yccd',
      'digitalCompetencies',
      'digitalTools',
      'methods',
    ]);
    expect(body.lesson).toEqual({
      id: 'KNTT-T12-C1-B-1',
      title: 'Tính đơn điệu và cực trị của hàm số',
    });
    expect(Object.keys(body.methods as object)).toEqual([
      'mo_dau',
      'hinh_thanh',
      'luyen_tap',
      'van_dung',
    ]);
    expect((body.yccd as object[])[0]).toEqual({
      code: 'TOAN12_GT_C1_01',
      text: 'Nhận biết được tính đồng biến, nghịch biến của hàm số.',
      cognitiveLevel: 'biet',
    });
    expect(r.body).not.toMatch(/issuedAt|profile|schoolName|yccdCodes/);
  });

  it('sends an activity as context, key and numeric variant; empty lists stay lists', async () => {
    const request = lessonPlanRequest({ digitalCompetencies: [], digitalTools: [] });
    await generator().generateActivity(request, 'luyen_tap', 3);
    const [r] = fake.requestsTo('/v1/lesson-plan/activity');
    const body = r.json as { context: Record<string, unknown>; activity: string; variant: unknown };
    expect(Object.keys(body)).toEqual(['context', 'activity', 'variant']);
    expect(body.activity).toBe('luyen_tap');
    expect(body.variant).toBe(3);
    expect(body.context.digitalCompetencies).toEqual([]);
    expect(body.context.digitalTools).toEqual([]);
  });

  it('each call carries a request id of its own', async () => {
    const g = generator();
    await g.generateOverview(lessonPlanRequest());
    await g.generateOverview(lessonPlanRequest());
    const ids = fake.requestsTo('/v1/lesson-plan/overview').map((r) => r.headers['x-request-id']);
    expect(new Set(ids).size).toBe(2);
  });
});

describe('overview replies', () => {
  it('turns the fake service’s texts into rich documents', async () => {
    const o = await generator().generateOverview(lessonPlanRequest());
    expect(toPlainText(o.competencies)).toContain('Nhận biết được tính đồng biến');
    expect(o.equipment.content[0]).toMatchObject({ type: 'paragraph' });
  });

  it('accepts three empty texts as three empty documents', async () => {
    fake.script('/v1/lesson-plan/overview', {
      status: 200,
      body: { competencies: '', qualities: '', equipment: '', extra: 1 },
    });
    const o = await generator().generateOverview(lessonPlanRequest());
    expect(o).toEqual({
      competencies: { type: 'doc', content: [] },
      qualities: { type: 'doc', content: [] },
      equipment: { type: 'doc', content: [] },
    });
  });

  it.each([
    ['a missing field', { competencies: 'a', qualities: 'b' }],
    ['a null field', { competencies: 'a', qualities: null, equipment: 'c' }],
    ['a number', { competencies: 'a', qualities: 'b', equipment: 3 }],
    ['an array reply', ['a', 'b', 'c']],
    ['an empty body', undefined],
  ])('rejects %s', async (_name, body) => {
    fake.script('/v1/lesson-plan/overview', { status: 200, body });
    await invalid(generator().generateOverview(lessonPlanRequest()));
  });
});

describe('activity replies', () => {
  it('gives the four steps in the fixed order whatever the reply order', async () => {
    fake.script('/v1/lesson-plan/activity', {
      status: 200,
      body: activityReply([...FOUR].reverse().map((k) => STEP(k))),
    });
    const a = await generator().generateActivity(lessonPlanRequest(), 'mo_dau', 0);
    expect(a.steps.map((s) => s.key)).toEqual(FOUR);
    expect(a.steps[0].gv_hs).toEqual(parseMarkdownLite('gv chuyen_giao'));
    expect(a.noi_dung).toEqual(parseMarkdownLite('- ý một\n- ý hai'));
    expect(a.san_pham.content[0]).toEqual({
      type: 'paragraph',
      content: [{ type: 'inlineMath', attrs: { latex: 'y = x^2' } }],
    });
  });

  it('takes the first well-formed element of a repeated step', async () => {
    const steps = [
      STEP('chuyen_giao'),
      { key: 'bao_cao', gv_hs: 5, du_kien: 'x' },
      STEP('bao_cao', 'first good'),
      STEP('bao_cao', 'second good'),
      STEP('thuc_hien'),
      STEP('ket_luan'),
      { key: 'unknown', gv_hs: 'a', du_kien: 'b' },
    ];
    fake.script('/v1/lesson-plan/activity', { status: 200, body: activityReply(steps) });
    const a = await generator().generateActivity(lessonPlanRequest(), 'hinh_thanh', 1);
    expect(a.steps).toHaveLength(4);
    expect(toPlainText(a.steps[2].gv_hs)).toBe('first good');
  });

  it.each([
    ['a missing ket_luan step', activityReply(FOUR.slice(0, 3).map((k) => STEP(k)))],
    [
      'a step with only non-text fields',
      activityReply([
        ...FOUR.slice(0, 3).map((k) => STEP(k)),
        { key: 'ket_luan', gv_hs: 'a', du_kien: null },
      ]),
    ],
    ['steps not an array', activityReply({ chuyen_giao: STEP('chuyen_giao') })],
    ['a missing objective', { ...activityReply(FOUR.map((k) => STEP(k))), muc_tieu: undefined }],
    ['a numeric product', { ...activityReply(FOUR.map((k) => STEP(k))), san_pham: 1 }],
  ])('rejects %s', async (_name, body) => {
    fake.script('/v1/lesson-plan/activity', { status: 200, body });
    await invalid(generator().generateActivity(lessonPlanRequest(), 'van_dung', 0));
  });

  it('reads the fake service’s own activity', async () => {
    const a = await generator().generateActivity(lessonPlanRequest(), 'hinh_thanh', 0);
    expect(a.steps.map((s) => s.key)).toEqual(FOUR);
    expect(toPlainText(a.noi_dung)).toContain('Phương pháp, kỹ thuật: Đàm thoại gợi mở.');
  });
});
