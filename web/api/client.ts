// The one HTTP client of the page. Every call to the service goes through `request`, which
// adds the identifying headers, bounds the wait, renews the access token once on a 401 and
// turns every failure into an AppError the message table knows.
import { abortError } from '../core/abort';
import { AppError, type ErrorCode, type ErrorContext } from '../core/errors';
import type { Ids } from '../core/ids';
import { isRecord } from './json';

/** The part of a reply the client reads. `fetch`'s Response fits. */
export interface HttpReply {
  readonly status: number;
  readonly ok: boolean;
  text(): Promise<string>;
}

export interface HttpRequestInit {
  method: string;
  headers: Record<string, string>;
  body?: string;
  signal: AbortSignal;
  redirect: 'error';
}

/** Sends one request; the platform's `fetch` fits. */
export type HttpTransport = (url: string, init: HttpRequestInit) => Promise<HttpReply>;

/** Source of access tokens; the session implements it. */
export interface TokenProvider {
  /** The current access token, renewed first when none is held. */
  accessToken(): Promise<string>;
  /** A renewed token; the rejected one lets concurrent callers share a single renewal. */
  refreshAccess(rejected: string | undefined): Promise<string>;
  /** Ends the session as expired. */
  expire?(): void | Promise<void>;
}

export type UpdateRequired = (minVersion: string | null, requestId: string) => void;

export interface ApiClientSettings {
  baseUrl: string;
  fetch: HttpTransport;
  ids: Ids;
  appVersion: string;
  timeoutMs?: number;
  timeoutCode?: ErrorCode;
  auth?: TokenProvider;
  onUpdateRequired?: UpdateRequired;
}

export interface RequestOptions {
  /** false: unauthorised even when the client has a token provider. */
  auth?: false;
  /** Token to send when no token provider is used for the call. */
  bearer?: string;
  /** Further service codes that this call passes through unchanged. */
  keepCodes?: readonly ErrorCode[];
  requestId?: string;
  signal?: AbortSignal;
}

export type HttpMethod = 'GET' | 'POST' | 'DELETE';

export interface ApiClient {
  request(
    method: HttpMethod,
    path: string,
    body?: unknown,
    options?: RequestOptions,
  ): Promise<unknown>;
  post(path: string, body?: unknown, options?: RequestOptions): Promise<unknown>;
}

export const DEFAULT_TIMEOUT_MS = 110_000;

/** Service codes every call passes through; any other becomes GENERATION_FAILED. */
export const PASS_THROUGH_CODES: readonly ErrorCode[] = Object.freeze([
  'QUOTA_EXCEEDED',
  'RATE_LIMITED',
  'BUDGET_EXCEEDED',
  'LLM_TIMEOUT',
  'LLM_UNAVAILABLE',
  'GENERATION_INVALID',
  'INVALID_CREDENTIALS',
  'EMAIL_TAKEN',
  'ACCOUNT_DISABLED',
  'INVALID_RESET_CODE',
  'GOOGLE_AUTH_FAILED',
  'AUTH_NOT_CONFIGURED',
  'APP_UPDATE_REQUIRED',
  'UNAUTHENTICATED',
  'TOKEN_EXPIRED',
] as const);

interface Received {
  status: number;
  ok: boolean;
  body: unknown;
}

function parseBody(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

export function createApiClient(settings: ApiClientSettings): ApiClient {
  const baseUrl = settings.baseUrl.replace(/\/+$/, '');
  const timeoutMs = settings.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const timeoutCode = settings.timeoutCode ?? 'LLM_TIMEOUT';

  async function attempt(
    method: HttpMethod,
    path: string,
    body: unknown,
    token: string | undefined,
    context: ErrorContext,
    requestId: string,
    signal: AbortSignal | undefined,
  ): Promise<Received> {
    const controller = new AbortController();
    let timedOut = false;
    const onCallerAbort = () => controller.abort();
    if (signal?.aborted) controller.abort();
    else signal?.addEventListener('abort', onCallerAbort, { once: true });
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs);

    const headers: Record<string, string> = {
      'X-Request-Id': requestId,
      'X-App-Version': settings.appVersion,
    };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token !== undefined) headers['Authorization'] = `Bearer ${token}`;

    try {
      let reply: HttpReply;
      try {
        if (controller.signal.aborted) throw abortError();
        reply = await settings.fetch(baseUrl + path, {
          method,
          headers,
          ...(body === undefined ? {} : { body: JSON.stringify(body) }),
          signal: controller.signal,
          // Never re-send a password or a token to another address.
          redirect: 'error',
        });
      } catch (cause) {
        if (signal?.aborted) throw abortError();
        if (timedOut) {
          throw new AppError(timeoutCode, 'quá hạn chờ máy chủ', [], { context });
        }
        throw new AppError('NETWORK_ERROR', 'không gọi được máy chủ', [], { cause, context });
      } finally {
        // The time limit covers the wait for the head only.
        clearTimeout(timer);
      }
      // The body stays under the caller's cancellation, so a service that stalls after its
      // head cannot hold the call forever.
      const text = await readBody(reply, signal, context);
      return { status: reply.status, ok: reply.ok, body: parseBody(text) };
    } finally {
      signal?.removeEventListener('abort', onCallerAbort);
    }
  }

  async function readBody(
    reply: HttpReply,
    signal: AbortSignal | undefined,
    context: ErrorContext,
  ): Promise<string> {
    if (signal?.aborted) throw abortError();
    let onAbort = () => {};
    const cancelled = new Promise<never>((_, reject) => {
      onAbort = () => reject(abortError());
      signal?.addEventListener('abort', onAbort, { once: true });
    });
    try {
      return await Promise.race([reply.text(), cancelled]);
    } catch (cause) {
      if (signal?.aborted) throw abortError();
      throw new AppError('NETWORK_ERROR', 'không gọi được máy chủ', [], { cause, context });
    } finally {
      signal?.removeEventListener('abort', onAbort);
      cancelled.catch(() => {});
    }
  }

  async function request(
    method: HttpMethod,
    path: string,
    body?: unknown,
    options: RequestOptions = {},
  ): Promise<unknown> {
    const requestId = options.requestId ?? settings.ids.next();
    const context: ErrorContext = { requestId };
    const provider = options.auth === false ? undefined : settings.auth;
    const token = provider ? await provider.accessToken() : options.bearer;
    const send = (t: string | undefined) =>
      attempt(method, path, body, t, context, requestId, options.signal);

    let reply = await send(token);
    if (provider && reply.status === 401) {
      const renewed = await provider.refreshAccess(token);
      reply = await send(renewed);
      if (reply.status === 401) {
        try {
          await provider.expire?.();
        } catch {
          // The call's outcome is the expiry whatever ending the session ran into.
        }
        throw new AppError('SESSION_EXPIRED', 'máy chủ vẫn từ chối phiên sau khi làm mới', [], {
          context,
        });
      }
    }
    if (reply.ok) return reply.body;
    throw errorFromReply(reply, context, requestId, options.keepCodes ?? []);
  }

  function errorFromReply(
    reply: Received,
    context: ErrorContext,
    requestId: string,
    keepCodes: readonly ErrorCode[],
  ): AppError {
    const error = isRecord(reply.body) ? reply.body['error'] : undefined;
    const fields = isRecord(error) ? error : {};
    if (typeof fields['resetAt'] === 'string') context.resetAt = fields['resetAt'];
    if (typeof fields['minVersion'] === 'string') context.minVersion = fields['minVersion'];
    const received = typeof fields['code'] === 'string' ? fields['code'] : undefined;
    const kept = (c: ErrorCode) => c === received;
    const code: ErrorCode =
      received !== undefined && (PASS_THROUGH_CODES.some(kept) || keepCodes.some(kept))
        ? (received as ErrorCode)
        : 'GENERATION_FAILED';
    if (code === 'APP_UPDATE_REQUIRED') {
      settings.onUpdateRequired?.(context.minVersion ?? null, requestId);
    }
    const message = `máy chủ trả ${reply.status} ${received ?? ''}`.trimEnd();
    return new AppError(code, message, [], { context });
  }

  return {
    request,
    post: (path, body, options) => request('POST', path, body, options),
  };
}
