// A local stand-in for the remote service: accounts, tokens, quotas, content generation and
// the update files, in memory, on 127.0.0.1. Tests drive it through the controls at the end
// of the returned object; a person runs it through main.mjs.
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { ACTIVITY_KEYS, activityFor, overviewFor, questionFor } from './content.mjs';

export const DEFAULT_ORIGINS = [
  'mentaro://localhost',
  'http://localhost:1420',
  'http://127.0.0.1:1420',
  'http://127.0.0.1:4173',
  'http://localhost:4173',
];

const HOST = '127.0.0.1';
const DAY_MS = 86_400_000;
const UTC7_MS = 7 * 3_600_000;

/** @typedef {import('./server.d.mts').FakeServiceOptions} FakeServiceOptions */
/** @typedef {import('./server.d.mts').FakeService} FakeService */
/** @typedef {import('./server.d.mts').LoggedRequest} LoggedRequest */
/** @typedef {import('./server.d.mts').ScriptedReply} ScriptedReply */

class Reply {
  /**
   * @param {number} status
   * @param {unknown} [body] JSON value; absent for an empty body
   */
  constructor(status, body) {
    this.status = status;
    this.body = body;
  }
}

/**
 * @param {number} status
 * @param {string} code
 * @param {string} message
 * @param {Record<string, unknown>} [extra]
 */
function fail(status, code, message, extra = {}) {
  return new Reply(status, { error: { code, message, ...extra } });
}

/** @param {string} field @param {string} rule */
function invalid(field, rule) {
  return fail(400, 'VALIDATION_ERROR', 'dữ liệu không hợp lệ', { details: [{ field, rule }] });
}

const isText = (v) => typeof v === 'string';
const isRecord = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const nonBlank = (v) => isText(v) && v.trim() !== '';
const isCodeLabel = (v) => isRecord(v) && isText(v.code) && isText(v.label);

/** @param {string} v */
function parseVersion(v) {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(v.trim());
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** True when `a` is older than `b`; an unreadable `a` counts as older. */
function isOlder(a, b) {
  const pa = parseVersion(a);
  const pb = parseVersion(b);
  if (pb === null) return false;
  if (pa === null) return true;
  for (let i = 0; i < 3; i += 1) if (pa[i] !== pb[i]) return pa[i] < pb[i];
  return false;
}

/** The next midnight in Vietnam, when the daily counters restart. */
function nextResetAt(now) {
  const local = now + UTC7_MS;
  return new Date(Math.floor(local / DAY_MS) * DAY_MS + DAY_MS - UTC7_MS).toISOString();
}

const token = () => randomBytes(24).toString('base64url');

/**
 * Starts the fake service.
 * @param {FakeServiceOptions} [options]
 * @returns {Promise<FakeService>}
 */
export async function createFakeService(options = {}) {
  const origins = new Set(options.origins ?? DEFAULT_ORIGINS);
  const accessTtlMs = options.accessTokenTtlMs ?? 15 * 60_000;
  const limits = {
    lessonPlans: options.quota?.lessonPlans ?? 50,
    exams: options.quota?.exams ?? 50,
    sectionRequests: options.quota?.sectionRequests ?? 2000,
  };
  const now = options.now ?? (() => Date.now());

  /** @type {LoggedRequest[]} */
  const requests = [];
  /** @type {Map<string, ScriptedReply[]>} */
  const scripts = new Map();
  /** email (lower case) -> user record */
  const users = new Map();
  /** access token -> { email, expiresAt } */
  const accessTokens = new Map();
  /** refresh token -> email */
  const refreshTokens = new Map();
  /** email -> reset code */
  const resetCodes = new Map();
  let resetCounter = 0;
  /** @type {{ minVersion: string | null } | null} */
  let forcedUpdate = null;
  let minAppVersion = options.minAppVersion ?? null;
  let latencyMs = options.latencyMs ?? 0;
  /** @type {import('./server.d.mts').UpdateArtifact | null} */
  let artifact = options.updateArtifact ?? null;
  const sockets = new Set();
  /** Replies waiting out the latency; close() drops them. */
  const delayed = new Set();

  function addUser({ email, password, fullName, hasGoogle = false, plan = 'free' }) {
    const key = email.trim().toLowerCase();
    const user = {
      id: randomUUID(),
      email: email.trim(),
      password: password ?? null,
      fullName,
      plan,
      hasGoogle,
      disabled: false,
      used: { lessonPlans: 0, exams: 0, sectionRequests: 0 },
      examSessions: new Set(),
    };
    users.set(key, user);
    return user;
  }

  const publicUser = (u) => ({
    id: u.id,
    email: u.email,
    fullName: u.fullName,
    plan: u.plan,
    hasPassword: u.password !== null,
    hasGoogle: u.hasGoogle,
  });

  function issueTokens(user, refreshToken) {
    const accessToken = token();
    accessTokens.set(accessToken, {
      email: user.email.toLowerCase(),
      expiresAt: now() + accessTtlMs,
    });
    const refresh = refreshToken ?? token();
    refreshTokens.set(refresh, user.email.toLowerCase());
    return {
      accessToken,
      refreshToken: refresh,
      expiresIn: Math.round(accessTtlMs / 1000),
      user: publicUser(user),
    };
  }

  for (const seed of options.users ?? []) addUser(seed);

  /** The account behind the bearer token, or the 401 that refuses it. */
  function bearerUser(headers) {
    const m = /^Bearer (\S+)$/.exec(headers['authorization'] ?? '');
    if (!m) return fail(401, 'UNAUTHENTICATED', 'thiếu mã truy cập');
    const entry = accessTokens.get(m[1]);
    if (!entry) return fail(401, 'UNAUTHENTICATED', 'mã truy cập không hợp lệ');
    if (entry.expiresAt <= now()) return fail(401, 'TOKEN_EXPIRED', 'mã truy cập đã hết hạn');
    const user = users.get(entry.email);
    if (!user) return fail(401, 'UNAUTHENTICATED', 'tài khoản không còn');
    return user;
  }

  /**
   * Counts one use against each daily limit; the refusal when any is used up. A refused call
   * counts against none of them.
   */
  function spend(user, ...kinds) {
    if (kinds.some((kind) => user.used[kind] >= limits[kind])) {
      return fail(429, 'QUOTA_EXCEEDED', 'đã hết lượt hôm nay', { resetAt: nextResetAt(now()) });
    }
    for (const kind of kinds) user.used[kind] += 1;
    return null;
  }

  // ---- endpoints -------------------------------------------------------------------------

  function health() {
    return new Reply(200, { status: 'ok', minAppVersion });
  }

  function providers() {
    return new Reply(200, {
      password: true,
      google: options.google !== undefined,
      passwordReset: true,
      googleClientId: options.google?.clientId ?? null,
    });
  }

  function register(b) {
    if (!isText(b.email) || !/^[^@\s]+@[^@\s]+$/.test(b.email.trim()))
      return invalid('email', 'format');
    if (!isText(b.password) || b.password.length < 8) return invalid('password', 'min_length');
    if (!nonBlank(b.fullName)) return invalid('fullName', 'required');
    if (users.has(b.email.trim().toLowerCase())) return fail(409, 'EMAIL_TAKEN', 'email đã có');
    const user = addUser({ email: b.email, password: b.password, fullName: b.fullName.trim() });
    return new Reply(200, issueTokens(user));
  }

  function login(b) {
    if (!isText(b.email) || !isText(b.password)) return invalid('email', 'required');
    const user = users.get(b.email.trim().toLowerCase());
    if (!user || user.password === null || user.password !== b.password) {
      return fail(401, 'INVALID_CREDENTIALS', 'sai email hoặc mật khẩu');
    }
    if (user.disabled) return fail(403, 'ACCOUNT_DISABLED', 'tài khoản bị khoá');
    return new Reply(200, issueTokens(user));
  }

  function google(b) {
    if (!nonBlank(b.code)) return invalid('code', 'required');
    if (!nonBlank(b.codeVerifier)) return invalid('codeVerifier', 'required');
    if (!nonBlank(b.redirectUri)) return invalid('redirectUri', 'required');
    if (!options.google) return fail(501, 'AUTH_NOT_CONFIGURED', 'chưa bật đăng nhập Google');
    if (b.code === 'invalid') return fail(400, 'GOOGLE_AUTH_FAILED', 'Google từ chối mã');
    // A code "pkce.<challenge>" stands for one Google issued for that challenge: like Google,
    // the exchange then demands the verifier whose S256 hash it is.
    if (b.code.startsWith('pkce.')) {
      const challenge = createHash('sha256').update(b.codeVerifier, 'utf8').digest('base64url');
      if (b.code.slice('pkce.'.length) !== challenge) {
        return fail(400, 'GOOGLE_AUTH_FAILED', 'code_verifier không khớp');
      }
    }
    const email = options.google.email ?? 'giaovien.google@example.vn';
    const user =
      users.get(email.toLowerCase()) ??
      addUser({ email, fullName: options.google.fullName ?? 'Giáo viên Google', hasGoogle: true });
    user.hasGoogle = true;
    if (user.disabled) return fail(403, 'ACCOUNT_DISABLED', 'tài khoản bị khoá');
    return new Reply(200, issueTokens(user));
  }

  function refresh(b) {
    if (!isText(b.refreshToken)) return invalid('refreshToken', 'required');
    const email = refreshTokens.get(b.refreshToken);
    const user = email === undefined ? undefined : users.get(email);
    if (!user) return fail(401, 'UNAUTHENTICATED', 'mã làm mới không hợp lệ');
    if (user.disabled) return fail(403, 'ACCOUNT_DISABLED', 'tài khoản bị khoá');
    return new Reply(200, issueTokens(user, b.refreshToken));
  }

  function logout(b) {
    if (!isText(b.refreshToken)) return invalid('refreshToken', 'required');
    refreshTokens.delete(b.refreshToken);
    return new Reply(204);
  }

  function forgot(b) {
    if (!isText(b.email) || !/^[^@\s]+@[^@\s]+$/.test(b.email.trim()))
      return invalid('email', 'format');
    const key = b.email.trim().toLowerCase();
    // Unknown addresses get the same answer, so the form cannot probe for accounts.
    if (users.has(key)) {
      resetCounter += 1;
      resetCodes.set(key, String(100000 + ((resetCounter * 7919) % 900000)));
    }
    return new Reply(204);
  }

  function reset(b) {
    if (!isText(b.email) || !isText(b.code)) return invalid('code', 'required');
    if (!isText(b.newPassword) || b.newPassword.length < 8)
      return invalid('newPassword', 'min_length');
    const key = b.email.trim().toLowerCase();
    const user = users.get(key);
    if (!user || resetCodes.get(key) !== b.code.trim()) {
      return fail(400, 'INVALID_RESET_CODE', 'mã không đúng hoặc đã hết hạn');
    }
    resetCodes.delete(key);
    user.password = b.newPassword;
    return new Reply(200, issueTokens(user));
  }

  function me(headers) {
    const user = bearerUser(headers);
    if (user instanceof Reply) return user;
    const q = (kind) => ({ used: user.used[kind], limit: limits[kind] });
    return new Reply(200, {
      user: publicUser(user),
      quota: {
        lessonPlans: q('lessonPlans'),
        exams: q('exams'),
        sectionRequests: q('sectionRequests'),
        resetAt: nextResetAt(now()),
      },
    });
  }

  function deleteMe(headers, b) {
    const user = bearerUser(headers);
    if (user instanceof Reply) return user;
    if (!isRecord(b)) return invalid('password', 'required');
    if (isText(b.password)) {
      if (user.password === null || user.password !== b.password) {
        return fail(403, 'INVALID_CREDENTIALS', 'sai mật khẩu');
      }
    } else if (isText(b.confirmEmail)) {
      if (b.confirmEmail.trim().toLowerCase() !== user.email.toLowerCase()) {
        return invalid('confirmEmail', 'mismatch');
      }
    } else {
      return invalid('password', 'required');
    }
    const key = user.email.toLowerCase();
    users.delete(key);
    for (const [t, e] of accessTokens) if (e.email === key) accessTokens.delete(t);
    for (const [t, e] of refreshTokens) if (e === key) refreshTokens.delete(t);
    return new Reply(204);
  }

  /** Checks the lesson-plan context; the refusal, or null when it is well formed. */
  function checkContext(c) {
    if (!isRecord(c)) return invalid('context', 'required');
    if (!isText(c.subject)) return invalid('subject', 'required');
    if (typeof c.grade !== 'number') return invalid('grade', 'required');
    if (!isText(c.bookSeries)) return invalid('bookSeries', 'required');
    if (!isRecord(c.lesson) || !isText(c.lesson.id) || !isText(c.lesson.title)) {
      return invalid('lesson', 'required');
    }
    if (!Number.isInteger(c.periods) || c.periods < 1 || c.periods > 10) {
      return invalid('periods', 'out_of_range');
    }
    const outcomeOk = (o) =>
      isRecord(o) && isText(o.code) && isText(o.text) && isText(o.cognitiveLevel);
    if (!Array.isArray(c.yccd) || c.yccd.length === 0 || !c.yccd.every(outcomeOk)) {
      return invalid('yccd', 'required');
    }
    if (!Array.isArray(c.digitalCompetencies) || !c.digitalCompetencies.every(isCodeLabel)) {
      return invalid('digitalCompetencies', 'format');
    }
    if (!Array.isArray(c.digitalTools) || !c.digitalTools.every(isCodeLabel)) {
      return invalid('digitalTools', 'format');
    }
    if (!isRecord(c.methods) || !ACTIVITY_KEYS.every((k) => isCodeLabel(c.methods[k]))) {
      return invalid('methods', 'required');
    }
    return null;
  }

  function lessonOverview(headers, b) {
    const user = bearerUser(headers);
    if (user instanceof Reply) return user;
    const bad = checkContext(b);
    if (bad) return bad;
    const refused = spend(user, 'lessonPlans', 'sectionRequests');
    if (refused) return refused;
    return new Reply(200, overviewFor(b));
  }

  function lessonActivity(headers, b) {
    const user = bearerUser(headers);
    if (user instanceof Reply) return user;
    if (!isRecord(b)) return invalid('context', 'required');
    const bad = checkContext(b.context);
    if (bad) return bad;
    if (!ACTIVITY_KEYS.includes(b.activity)) return invalid('activity', 'unknown');
    if (!Number.isInteger(b.variant) || b.variant < 0) return invalid('variant', 'out_of_range');
    const refused = spend(user, 'sectionRequests');
    if (refused) return refused;
    return new Reply(200, activityFor(b.context, b.activity, b.variant));
  }

  function examQuestion(headers, b) {
    const user = bearerUser(headers);
    if (user instanceof Reply) return user;
    if (!isRecord(b) || !nonBlank(b.examSessionId)) return invalid('examSessionId', 'required');
    if (!isText(b.subject)) return invalid('subject', 'required');
    if (b.grade !== null && typeof b.grade !== 'number') return invalid('grade', 'format');
    const s = b.slot;
    if (
      !isRecord(s) ||
      !isText(s.key) ||
      !['p1', 'p2', 'p3'].includes(s.part) ||
      !isText(s.lessonId) ||
      !isText(s.lessonTitle) ||
      !Array.isArray(s.levels) ||
      s.levels.length !== (s.part === 'p2' ? 4 : 1) ||
      !Number.isInteger(s.number)
    ) {
      return invalid('slot', 'format');
    }
    if (!Array.isArray(b.yccd)) return invalid('yccd', 'format');
    if (!Number.isInteger(b.variant) || b.variant < 0) return invalid('variant', 'out_of_range');
    // A new exam session counts once against the exam limit, with its first question.
    const newSession = !user.examSessions.has(b.examSessionId);
    const refused = newSession
      ? spend(user, 'exams', 'sectionRequests')
      : spend(user, 'sectionRequests');
    if (refused) return refused;
    user.examSessions.add(b.examSessionId);
    return new Reply(200, questionFor(s, b.variant));
  }

  /** The file of the Linux platform's new program under /updates/. */
  const linuxArtifactName = () => `tavira-ai_${options.latestVersion ?? '0.2.1'}_linux-x86_64`;

  function updateFeed(origin) {
    const version = options.latestVersion ?? '0.2.1';
    return new Reply(200, {
      version,
      notes: options.latestNotes ?? '',
      pub_date: '2026-01-01T00:00:00Z',
      platforms: {
        'windows-x86_64': {
          url: `${origin}/updates/tavira-ai_${version}_x64-setup.exe`,
          signature: '',
        },
        'linux-x86_64': {
          url: `${origin}/updates/${linuxArtifactName()}`,
          signature: artifact?.signature ?? '',
        },
      },
    });
  }

  /** Sends the artifact in chunks, pausing between them when asked, so progress can be seen. */
  function sendArtifact(res, cors) {
    if (!artifact) {
      send(res, 404, { error: { code: 'NOT_FOUND', message: 'không có tệp cập nhật' } }, cors);
      return;
    }
    const bytes = Buffer.from(artifact.bytes);
    res.writeHead(200, {
      ...cors,
      'Cache-Control': 'no-store',
      'Content-Type': 'application/octet-stream',
      'Content-Length': String(bytes.length),
    });
    const size = artifact.chunkBytes ?? 65536;
    const delay = artifact.chunkDelayMs ?? 0;
    let at = 0;
    const next = () => {
      if (res.destroyed) return;
      if (at >= bytes.length) {
        res.end();
        return;
      }
      res.write(bytes.subarray(at, at + size));
      at += size;
      if (delay > 0) setTimeout(next, delay);
      else setImmediate(next);
    };
    next();
  }

  /** @type {Record<string, (headers: Record<string, string>, body: any) => Reply>} */
  const routes = {
    'GET /v1/health': () => health(),
    'GET /v1/auth/providers': () => providers(),
    'POST /v1/auth/register': (_h, b) => register(b),
    'POST /v1/auth/login': (_h, b) => login(b),
    'POST /v1/auth/google': (_h, b) => google(b),
    'POST /v1/auth/refresh': (_h, b) => refresh(b),
    'POST /v1/auth/logout': (_h, b) => logout(b),
    'POST /v1/auth/password/forgot': (_h, b) => forgot(b),
    'POST /v1/auth/password/reset': (_h, b) => reset(b),
    'GET /v1/me': (h) => me(h),
    'DELETE /v1/me': (h, b) => deleteMe(h, b),
    'POST /v1/lesson-plan/overview': (h, b) => lessonOverview(h, b),
    'POST /v1/lesson-plan/activity': (h, b) => lessonActivity(h, b),
    'POST /v1/exam/question': (h, b) => examQuestion(h, b),
  };
  const bodyless = new Set(['GET /v1/health', 'GET /v1/auth/providers', 'GET /v1/me']);

  /** The reply of the service proper, without scripts. */
  function answer(method, path, headers, text) {
    const route = `${method} ${path}`;
    if (method === 'GET' && path === '/updates/latest.json') return updateFeed(service.url);
    const handler = routes[route];
    if (!handler) {
      const known = Object.keys(routes).some((r) => r.endsWith(` ${path}`));
      return known
        ? fail(405, 'METHOD_NOT_ALLOWED', 'phương thức không hỗ trợ')
        : fail(404, 'NOT_FOUND', 'không có đường dẫn này');
    }
    if (path !== '/v1/health') {
      if (forcedUpdate) {
        const extra =
          forcedUpdate.minVersion === null ? {} : { minVersion: forcedUpdate.minVersion };
        return fail(426, 'APP_UPDATE_REQUIRED', 'cần cập nhật ứng dụng', extra);
      }
      if (minAppVersion !== null && isOlder(headers['x-app-version'] ?? '', minAppVersion)) {
        return fail(426, 'APP_UPDATE_REQUIRED', 'cần cập nhật ứng dụng', {
          minVersion: minAppVersion,
        });
      }
    }
    let body;
    if (text === '') {
      body = bodyless.has(route) ? undefined : null;
    } else {
      try {
        body = JSON.parse(text);
      } catch {
        return fail(400, 'VALIDATION_ERROR', 'thân yêu cầu không phải JSON');
      }
    }
    if (!bodyless.has(route) && route !== 'DELETE /v1/me' && !isRecord(body)) {
      return fail(400, 'VALIDATION_ERROR', 'thân yêu cầu phải là đối tượng JSON');
    }
    return handler(headers, body);
  }

  function corsHeaders(origin) {
    return origin !== undefined && origins.has(origin)
      ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' }
      : { Vary: 'Origin' };
  }

  /** @param {import('node:http').ServerResponse} res @param {Record<string, string>} cors */
  function send(res, status, body, cors, extraHeaders = {}) {
    const headers = { ...cors, 'Cache-Control': 'no-store', ...extraHeaders };
    if (body === undefined) {
      res.writeHead(status, headers);
      res.end();
      return;
    }
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    if (typeof body !== 'string' && !('Content-Type' in headers)) {
      headers['Content-Type'] = 'application/json; charset=utf-8';
    }
    res.writeHead(status, headers);
    res.end(text);
  }

  /** @param {ScriptedReply} s */
  function playScript(s, res, cors, answerNormally) {
    if ('hang' in s && s.hang) return; // never answer; close() ends the socket
    if ('drop' in s && s.drop) {
      res.socket?.destroy(); // the connection ends without a reply
      return;
    }
    if ('delayMs' in s && !('status' in s)) {
      setTimeout(answerNormally, s.delayMs);
      return;
    }
    if ('stall' in s && s.stall) {
      res.writeHead(s.status ?? 200, {
        ...cors,
        'Content-Type': 'application/json; charset=utf-8',
        'Content-Length': '1000000',
      });
      res.write(s.partial ?? '{"part');
      return; // the body never completes
    }
    const body = s.raw !== undefined ? s.raw : s.body;
    if (s.delayMs) setTimeout(() => send(res, s.status, body, cors, s.headers ?? {}), s.delayMs);
    else send(res, s.status, body, cors, s.headers ?? {});
  }

  /** @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res */
  const handle = (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const url = new URL(req.url ?? '/', 'http://fake');
      const path = url.pathname;
      const method = req.method ?? 'GET';
      /** @type {Record<string, string>} */
      const headers = {};
      for (const [k, v] of Object.entries(req.headers)) {
        if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
      }
      const text = Buffer.concat(chunks).toString('utf8');
      let json;
      try {
        json = text === '' ? undefined : JSON.parse(text);
      } catch {
        json = undefined;
      }
      requests.push({ method, path, headers, body: text, json, at: now() });
      const cors = corsHeaders(headers['origin']);

      if (method === 'OPTIONS') {
        if (!origins.has(headers['origin'] ?? '')) {
          send(res, 403, undefined, {});
          return;
        }
        res.writeHead(204, {
          ...cors,
          'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS',
          'Access-Control-Allow-Headers':
            'Content-Type, Authorization, X-Request-Id, X-App-Version',
          'Access-Control-Max-Age': '600',
        });
        res.end();
        return;
      }

      const normally = () => {
        let reply;
        try {
          reply = answer(method, path, headers, text);
        } catch (e) {
          reply = fail(500, 'INTERNAL', e instanceof Error ? e.message : String(e));
        }
        send(res, reply.status, reply.body, cors);
      };

      const respond = () => {
        const queue = scripts.get(path);
        if (queue && queue.length > 0) {
          const s = queue.shift();
          if (queue.length === 0) scripts.delete(path);
          playScript(s, res, cors, normally);
          return;
        }

        if (method === 'GET' && path === `/updates/${linuxArtifactName()}`) {
          sendArtifact(res, cors);
          return;
        }
        if (method === 'GET' && path === '/updates/') {
          send(
            res,
            200,
            '<!doctype html><meta charset="utf-8"><title>Tải bản mới</title><p>Tải bản mới của Tavira AI.</p>',
            cors,
            {
              'Content-Type': 'text/html; charset=utf-8',
            },
          );
          return;
        }
        normally();
      };
      // Every reply but a preflight waits the set latency, as a distant service would.
      if (latencyMs > 0) {
        const timer = setTimeout(() => {
          delayed.delete(timer);
          respond();
        }, latencyMs);
        delayed.add(timer);
      } else {
        respond();
      }
    });
  };
  const server = options.tls ? createHttpsServer(options.tls, handle) : createServer(handle);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, HOST, () => {
      server.off('error', reject);
      resolve(undefined);
    });
  });
  const address = server.address();
  const port = typeof address === 'object' && address !== null ? address.port : 0;

  /** @type {FakeService} */
  const service = {
    port,
    url: `${options.tls ? 'https' : 'http'}://${HOST}:${port}`,
    requests,
    requestsTo(path) {
      return requests.filter((r) => r.path === path && r.method !== 'OPTIONS');
    },
    clearRequests() {
      requests.length = 0;
    },
    script(path, ...replies) {
      const queue = scripts.get(path) ?? [];
      queue.push(...replies);
      scripts.set(path, queue);
    },
    clearScripts() {
      scripts.clear();
    },
    addUser(user) {
      return publicUser(addUser({ ...user, password: user.password ?? null }));
    },
    signIn(email) {
      const user = users.get(email.trim().toLowerCase());
      if (!user) throw new Error(`no such user: ${email}`);
      return issueTokens(user);
    },
    disableUser(email) {
      const user = users.get(email.trim().toLowerCase());
      if (user) user.disabled = true;
    },
    resetCodeFor(email) {
      return resetCodes.get(email.trim().toLowerCase()) ?? null;
    },
    expireAccessTokens() {
      for (const entry of accessTokens.values()) entry.expiresAt = now();
    },
    requireUpdate(minVersion) {
      forcedUpdate = { minVersion };
    },
    clearUpdateRequirement() {
      forcedUpdate = null;
    },
    setMinAppVersion(version) {
      minAppVersion = version;
    },
    setLatency(ms) {
      latencyMs = ms;
    },
    setUpdateArtifact(next) {
      artifact = next;
    },
    async close() {
      for (const timer of delayed) clearTimeout(timer);
      delayed.clear();
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(() => resolve(undefined)));
    },
  };
  return service;
}
