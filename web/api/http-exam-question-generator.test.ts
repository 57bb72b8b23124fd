// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { FakeService } from '../../tools/fake-service/server.mjs';
import { AppError } from '../core/errors';
import type { QuestionSlot } from '../exam/question-records';
import { parseMarkdownLite } from '../richdoc/markup';
import { createApiClient } from './client';
import { createHttpExamQuestionGenerator } from './http-exam-question-generator';
import { platformTransport } from './service-clients';
import { startFakeWithTeacher } from './testing/fake';
import { countingIds, questionRequest, slot } from './testing/fixtures';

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

const PATH = '/v1/exam/question';

function generator() {
  const client = createApiClient({
    baseUrl: fake.url,
    fetch: platformTransport,
    ids: countingIds('new'),
    appVersion: '0.2.1',
    auth: { accessToken: async () => token, refreshAccess: async () => token },
  });
  return createHttpExamQuestionGenerator(client);
}

const P2: Partial<QuestionSlot> = {
  part: 'p2',
  key: 'p2·KNTT-T12-C1-B-1·1·BBHV',
  levels: ['biet', 'biet', 'hieu', 'van_dung'],
  yccdCodes: ['A', 'B', 'C', ''],
};
const P3: Partial<QuestionSlot> = {
  part: 'p3',
  key: 'p3·KNTT-T12-C1-B-1·hieu·1',
  levels: ['hieu'],
};

const MCQ = {
  kind: 'mcq',
  stem: 'Câu hỏi $x$',
  options: ['A1', 'B1', 'C1', 'D1'],
  answer: 2,
  solution: 'Lời **giải**',
};
const TF = {
  kind: 'tf',
  lead: 'Cho hàm số',
  items: [
    { text: 'a', answer: true },
    { text: 'b', answer: false },
    { text: 'c', answer: true },
    { text: 'd', answer: false },
  ],
};
const SHORT = { kind: 'short', stem: 'Tính', answer: 'ba mươi 2', solution: null };

async function rejected(p: Promise<unknown>): Promise<AppError> {
  const e = await p.then(
    () => null,
    (x: unknown) => x,
  );
  expect(e).toBeInstanceOf(AppError);
  return e as AppError;
}

describe('the request', () => {
  it('posts the body in wire order with the request id of the attempt', async () => {
    await generator().generate(questionRequest({ slot: slot(P2) }), 2);
    const [r] = fake.requestsTo(PATH);
    expect(r.headers['x-request-id']).toBe('gen-1');
    const body = r.json as Record<string, unknown>;
    expect(Object.keys(body)).toEqual([
      'examSessionId',
      'subject',
      'grade',
      'slot',
      'yccd',
      'variant',
    ]);
    expect(Object.keys(body.slot as object)).toEqual([
      'key',
      'part',
      'lessonId',
      'lessonTitle',
      'levels',
      'number',
    ]);
    expect((body.slot as { levels: string[] }).levels).toEqual([
      'biet',
      'biet',
      'hieu',
      'van_dung',
    ]);
    expect(body.variant).toBe(2);
    expect(r.body).not.toContain('yccdCodes');
  });

  it('uses a new request id when the request has none', async () => {
    await generator().generate(questionRequest({ requestId: undefined }), 0);
    expect(fake.requestsTo(PATH)[0].headers['x-request-id']).toBe('new-1');
  });

  it.each([undefined, ''])('with examSessionId %j fails at once and sends nothing', async (id) => {
    const e = await rejected(generator().generate(questionRequest({ examSessionId: id }), 0));
    expect([e.code, e.message]).toEqual(['GENERATION_FAILED', 'thiếu mã đề (examSessionId)']);
    await fetch(`${fake.url}/v1/health`);
    expect(fake.requests.map((r) => r.path)).toEqual(['/v1/health']);
  });
});

describe('replies', () => {
  it.each([
    { part: {}, kind: 'mcq' },
    { part: P2, kind: 'tf' },
    { part: P3, kind: 'short' },
  ])('the fake service answers a $kind question for its part', async ({ part, kind }) => {
    const q = await generator().generate(questionRequest({ slot: slot(part) }), 0);
    expect(q.kind).toBe(kind);
  });

  it('converts a multiple-choice reply, keeping the answer index', async () => {
    fake.script(PATH, { status: 200, body: MCQ });
    expect(await generator().generate(questionRequest(), 0)).toEqual({
      kind: 'mcq',
      stem: parseMarkdownLite('Câu hỏi $x$'),
      options: ['A1', 'B1', 'C1', 'D1'].map(parseMarkdownLite),
      answer: 2,
      solution: parseMarkdownLite('Lời **giải**'),
    });
  });

  it('converts a true/false reply; no solution gives the empty document', async () => {
    fake.script(PATH, { status: 200, body: TF });
    const q = await generator().generate(questionRequest({ slot: slot(P2) }), 0);
    expect(q).toMatchObject({ kind: 'tf', solution: { type: 'doc', content: [] } });
    expect(q.kind === 'tf' && q.items.map((i) => i.answer)).toEqual([true, false, true, false]);
  });

  it('keeps a short answer as raw text; a null solution is the empty document', async () => {
    fake.script(PATH, { status: 200, body: SHORT });
    expect(await generator().generate(questionRequest({ slot: slot(P3) }), 0)).toEqual({
      kind: 'short',
      stem: parseMarkdownLite('Tính'),
      answer: 'ba mươi 2',
      solution: { type: 'doc', content: [] },
    });
  });

  it.each([
    { name: 'p2 answered with a well-formed mcq', part: P2, body: MCQ },
    { name: 'p1 answered with a tf', part: {}, body: TF },
    { name: 'answer "2" as text', part: {}, body: { ...MCQ, answer: '2' } },
    { name: 'answer 4', part: {}, body: { ...MCQ, answer: 4 } },
    { name: 'answer null', part: {}, body: { ...MCQ, answer: null } },
    { name: 'five options', part: {}, body: { ...MCQ, options: ['a', 'b', 'c', 'd', 'e'] } },
    { name: 'an option that is not text', part: {}, body: { ...MCQ, options: ['a', 'b', 3, 'd'] } },
    {
      name: 'true/false given as texts',
      part: P2,
      body: { ...TF, items: TF.items.map((i) => ({ ...i, answer: String(i.answer) })) },
    },
    { name: 'three statements', part: P2, body: { ...TF, items: TF.items.slice(0, 3) } },
    { name: 'a numeric short answer', part: P3, body: { ...SHORT, answer: 12 } },
    { name: 'a solution that is not text', part: {}, body: { ...MCQ, solution: { text: 'x' } } },
    { name: 'no kind', part: {}, body: { ...MCQ, kind: undefined } },
    { name: 'a list', part: {}, body: [MCQ] },
  ])('rejects $name', async ({ part, body }) => {
    fake.script(PATH, { status: 200, body });
    const e = await rejected(generator().generate(questionRequest({ slot: slot(part) }), 0));
    expect([e.code, e.message]).toEqual(['GENERATION_INVALID', 'máy chủ trả sai dạng câu hỏi']);
  });

  it('passes the client’s failures on unchanged', async () => {
    fake.script(PATH, {
      status: 429,
      body: { error: { code: 'QUOTA_EXCEEDED', resetAt: '2026-03-02T17:00:00Z' } },
    });
    const e = await rejected(generator().generate(questionRequest(), 0));
    expect(e.code).toBe('QUOTA_EXCEEDED');
    expect(e.context).toEqual({ requestId: 'gen-1', resetAt: '2026-03-02T17:00:00Z' });
  });
});
