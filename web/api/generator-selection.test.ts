// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { FakeService } from '../../tools/fake-service/server.mjs';
import { SERVICE_DEV_ORIGIN } from '../core/identity';
import { apiBaseUrl, generatorMode, selectGenerators } from './generator-selection';
import { platformTransport } from './service-clients';
import { startFakeWithTeacher } from './testing/fake';
import { countingIds, lessonPlanRequest, questionRequest } from './testing/fixtures';

let fake: FakeService;
beforeAll(async () => {
  ({ fake } = await startFakeWithTeacher());
});
afterAll(async () => {
  await fake.close();
});

const deps = () => {
  const { accessToken } = fake.signIn('gv@example.vn');
  return {
    fetch: platformTransport,
    ids: countingIds(),
    appVersion: '0.2.1',
    auth: { accessToken: async () => accessToken, refreshAccess: async () => accessToken },
  };
};

describe('generatorMode', () => {
  it.each([
    ['http', false, 'http'],
    ['mock', true, 'mock'],
    ['HTTP', true, 'http'],
    ['HTTP', false, 'mock'],
    [' http', false, 'mock'],
    [undefined, true, 'http'],
    [undefined, false, 'mock'],
    ['', true, 'http'],
  ] as const)('GENERATOR %j with PROD %s gives %s', (GENERATOR, PROD, mode) => {
    expect(generatorMode({ GENERATOR, PROD })).toBe(mode);
  });
});

describe('apiBaseUrl', () => {
  it.each([
    [undefined, SERVICE_DEV_ORIGIN],
    ['   ', SERVICE_DEV_ORIGIN],
    [' http://127.0.0.1:9000 ', 'http://127.0.0.1:9000'],
  ])('in a development build %j gives %j', (API_BASE_URL, url) => {
    expect(apiBaseUrl({ API_BASE_URL, PROD: false })).toBe(url);
  });

  it('a production build takes an https address', () => {
    expect(apiBaseUrl({ API_BASE_URL: ' https://api.norvane.vn ', PROD: true })).toBe(
      'https://api.norvane.vn',
    );
  });

  it.each([undefined, '', '  ', 'http://api.norvane.vn', SERVICE_DEV_ORIGIN, 'https://'])(
    'a production build refuses %j',
    (API_BASE_URL) => {
      expect(() => apiBaseUrl({ API_BASE_URL, PROD: true })).toThrow(/https:\/\//);
    },
  );
});

describe('selectGenerators', () => {
  it('mock mode reads no address and sends nothing', async () => {
    const before = fake.requests.length;
    const s = selectGenerators(
      { GENERATOR: 'mock', API_BASE_URL: 'not a url', PROD: true },
      deps(),
    );
    expect([s.mode, s.baseUrl]).toEqual(['mock', null]);
    const q = await s.exam.generate(questionRequest(), 0);
    expect(q.kind).toBe('mcq');
    expect(fake.requests.length).toBe(before);
  });

  it('http mode shares one client at the base address for both generators', async () => {
    const s = selectGenerators(
      { GENERATOR: 'http', API_BASE_URL: `${fake.url}/`, PROD: false },
      deps(),
    );
    expect([s.mode, s.baseUrl]).toEqual(['http', `${fake.url}/`]);
    await s.lessonPlan.generateOverview(lessonPlanRequest());
    await s.exam.generate(questionRequest({ requestId: undefined }), 0);
    const ids = [
      ...fake.requestsTo('/v1/lesson-plan/overview'),
      ...fake.requestsTo('/v1/exam/question'),
    ].map((r) => r.headers['x-request-id']);
    expect(ids).toEqual(['req-1', 'req-2']);
  });
});
