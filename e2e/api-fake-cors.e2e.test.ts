// The page reaches the fake service across origins from a real browser: the preflight for
// the client's own headers passes for an allowed origin and fails for any other.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import {
  createFakeService,
  DEFAULT_ORIGINS,
  type FakeService,
} from '../tools/fake-service/server.mjs';
import { launchChromium, previewUrl } from './browser';

let browser: Browser;
let allowed: FakeService;
let other: FakeService;
beforeAll(async () => {
  browser = await launchChromium();
  const origin = new URL(previewUrl()).origin;
  allowed = await createFakeService({ origins: [...DEFAULT_ORIGINS, origin] });
  other = await createFakeService();
});
afterAll(async () => {
  await browser?.close();
  await allowed?.close();
  await other?.close();
});

async function callFrom(url: string) {
  const page = await browser.newPage();
  await page.goto(previewUrl());
  const outcome = await page.evaluate(async (target) => {
    try {
      const res = await fetch(target, {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          'X-Request-Id': 'r-1',
          'X-App-Version': '0.2.1',
        },
        body: JSON.stringify({ email: 'nobody@example.vn', password: 'sai-mat-khau' }),
        redirect: 'error',
      });
      return { status: res.status, body: await res.json() };
    } catch (e) {
      return { failed: String(e) };
    }
  }, url);
  await page.close();
  return outcome;
}

test('an allowed origin gets the service reply, with the preflight first', async () => {
  const outcome = await callFrom(`${allowed.url}/v1/auth/login`);
  expect(outcome).toEqual({
    status: 401,
    body: { error: expect.objectContaining({ code: 'INVALID_CREDENTIALS' }) },
  });
  expect(allowed.requests.map((r) => r.method)).toEqual(['OPTIONS', 'POST']);
  expect(allowed.requests[1].headers['x-request-id']).toBe('r-1');
});

test('any other origin is refused by the browser', async () => {
  const outcome = await callFrom(`${other.url}/v1/auth/login`);
  expect(outcome).toHaveProperty('failed');
  expect(other.requestsTo('/v1/auth/login')).toHaveLength(0);
});
