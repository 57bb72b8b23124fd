// GET /v1/health: the oldest application version the service still serves.
import type { ApiClient } from '../api/client';
import { isRecord } from '../api/json';

/**
 * The reply's `minAppVersion`, or null when it has none. A reply that is not a JSON object,
 * or names the version as something other than text, fails the query like a network error.
 * Give it a client without an update-required callback: an error reply here is a failed
 * query, never a requirement.
 */
export async function fetchMinAppVersion(client: ApiClient): Promise<string | null> {
  const body = await client.request('GET', '/v1/health');
  if (!isRecord(body)) throw new Error('GET /v1/health: câu trả lời không phải đối tượng JSON');
  const min = body.minAppVersion;
  if (min === undefined || min === null) return null;
  if (typeof min !== 'string') {
    throw new Error('GET /v1/health: minAppVersion không phải chuỗi');
  }
  return min;
}
