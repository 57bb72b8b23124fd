// Types of the fake service, for the TypeScript tests that start it.

export declare const DEFAULT_ORIGINS: readonly string[];

export interface FakeUserSeed {
  email: string;
  /** Absent for an account that signs in with Google only. */
  password?: string | null;
  fullName: string;
  hasGoogle?: boolean;
  plan?: string;
}

export interface FakeServiceOptions {
  /** 0 or absent: a free port. The service always binds to 127.0.0.1. */
  port?: number;
  /** Origins allowed by CORS; by default the program's own and the dev/preview origins. */
  origins?: readonly string[];
  /** Lifetime of access tokens; default 15 minutes. */
  accessTokenTtlMs?: number;
  /** Daily limits; defaults 50, 50 and 2000. */
  quota?: { lessonPlans?: number; exams?: number; sectionRequests?: number };
  /** Minimum supported app version, reported by /v1/health and enforced on every other call. */
  minAppVersion?: string | null;
  /** Version announced by /updates/latest.json; default "0.2.1". */
  latestVersion?: string;
  latestNotes?: string;
  /** The Linux platform's new program, served under /updates/ and listed in the feed. */
  updateArtifact?: UpdateArtifact;
  /** Serve HTTPS with this key and certificate instead of plain HTTP. */
  tls?: { key: string | Buffer; cert: string | Buffer };
  /** Turns Google sign-in on; every accepted code signs in this account. */
  google?: { clientId: string; email?: string; fullName?: string };
  users?: FakeUserSeed[];
  /** Milliseconds every reply except a CORS preflight waits before it is sent; default 0. */
  latencyMs?: number;
  /** Clock of token expiry and quota resets. */
  now?: () => number;
}

export interface UpdateArtifact {
  bytes: Uint8Array;
  /** The feed's `signature`: base64 of the minisign signature file. */
  signature: string;
  /** Sent in chunks of this size (default 64 KiB)… */
  chunkBytes?: number;
  /** …with this pause between them (default none). */
  chunkDelayMs?: number;
}

export interface LoggedRequest {
  method: string;
  path: string;
  /** Header names in lower case. */
  headers: Record<string, string>;
  /** The body as received ("" when none). */
  body: string;
  /** The body parsed as JSON; undefined when empty or not JSON. */
  json: unknown;
  at: number;
}

export type ScriptedReply =
  /** An ordinary reply: `body` is sent as JSON, `raw` as is; neither gives an empty body. */
  | {
      status: number;
      body?: unknown;
      raw?: string;
      headers?: Record<string, string>;
      /** Waits this long before answering. */
      delayMs?: number;
    }
  /** Accepts the request and never sends the head. */
  | { hang: true }
  /** Sends the head (and `partial` of the body), then never finishes the body. */
  | { stall: true; status?: number; partial?: string }
  /** Closes the connection without any reply (a network failure for the page). */
  | { drop: true }
  /** The service's own answer, sent after a delay. */
  | { delayMs: number };

export interface FakeTokens {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
  user: {
    id: string;
    email: string;
    fullName: string;
    plan: string;
    hasPassword: boolean;
    hasGoogle: boolean;
  };
}

export interface FakeService {
  readonly port: number;
  /** "http://127.0.0.1:<port>" ("https://" with `tls`), without a trailing "/". */
  readonly url: string;
  /** Every request received, preflights included, in arrival order. */
  readonly requests: LoggedRequest[];
  /** The non-preflight requests to one path. */
  requestsTo(path: string): LoggedRequest[];
  clearRequests(): void;
  /** Queues replies for a path (any method); each is used once, before the normal handling. */
  script(path: string, ...replies: ScriptedReply[]): void;
  clearScripts(): void;
  addUser(user: FakeUserSeed): FakeTokens['user'];
  /** Signs a known account in without a request. */
  signIn(email: string): FakeTokens;
  disableUser(email: string): void;
  /** The code that the last reset request for this address "mailed". */
  resetCodeFor(email: string): string | null;
  /** Makes every access token issued so far expired. */
  expireAccessTokens(): void;
  /** Every call but the health check answers APP_UPDATE_REQUIRED, with `minVersion` when given. */
  requireUpdate(minVersion: string | null): void;
  clearUpdateRequirement(): void;
  setMinAppVersion(version: string | null): void;
  /** Changes the latency of the replies to requests that arrive from now on. */
  setLatency(ms: number): void;
  /** Replaces the Linux platform's new program (null: none, the file answers 404). */
  setUpdateArtifact(artifact: UpdateArtifact | null): void;
  close(): Promise<void>;
}

export declare function createFakeService(options?: FakeServiceOptions): Promise<FakeService>;
