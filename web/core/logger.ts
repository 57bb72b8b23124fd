// One JSON object per line on the console. The `ts` is wall-clock time in UTC+7 whatever the
// machine's zone, so lines from every teacher's machine read alike.

export type LogFields = Record<string, unknown>;

export interface Logger {
  info(msg: string, fields?: LogFields): void;
  warn(msg: string, fields?: LogFields): void;
  error(msg: string, fields?: LogFields): void;
}

export interface LoggerOptions {
  requestId: string;
  sink?: (line: string) => void;
  now?: () => Date;
}

const UTC7_MS = 25_200_000;
const ERROR_FIELD_MAX = 80;
const RESERVED = new Set(['ts', 'level', 'msg', 'requestId']);
// Secrets must never reach a line, whatever an event hands us.
const SECRET_KEY = /password|token|verifier|secret|^(auth|reset|authorization|otp)code$/i;

/** `2026-03-01T09:15:02.345+07:00` for an instant, independent of the local zone. */
export function logTimestamp(instant: Date): string {
  return new Date(instant.getTime() + UTC7_MS).toISOString().replace(/Z$/, '+07:00');
}

/** A failure's text form: `Name: message` for an error object, the text itself for a text. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  if (typeof failure === 'string') return failure;
  if (
    typeof failure === 'object' &&
    failure !== null &&
    typeof (failure as { message?: unknown }).message === 'string'
  ) {
    const f = failure as { name?: unknown; message: string };
    return `${typeof f.name === 'string' ? f.name : 'Error'}: ${f.message}`;
  }
  return String(failure);
}

export function formatLogLine(
  instant: Date,
  level: 'info' | 'warn' | 'error',
  msg: string,
  runRequestId: string,
  fields: LogFields = {},
): string {
  const line: Record<string, unknown> = {
    ts: logTimestamp(instant),
    level,
    msg,
    requestId: runRequestId,
  };
  if (fields.requestId !== undefined) line.requestId = fields.requestId;
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined || RESERVED.has(key) || SECRET_KEY.test(key)) continue;
    if (value === null) line[key] = null;
    else if (key === 'error') line[key] = failureText(value).slice(0, ERROR_FIELD_MAX);
    else if (key === 'cause') line[key] = failureText(value);
    else line[key] = value;
  }
  // Nested records are checked too: a secret inside a logged value is still a secret.
  return JSON.stringify(line, (key, value: unknown) =>
    key !== '' && SECRET_KEY.test(key) ? undefined : value,
  );
}

export function createLogger(options: LoggerOptions): Logger {
  const sink = options.sink ?? ((line: string) => console.log(line));
  const now = options.now ?? (() => new Date());
  const write = (level: 'info' | 'warn' | 'error') => (msg: string, fields?: LogFields) =>
    sink(formatLogLine(now(), level, msg, options.requestId, fields));
  return { info: write('info'), warn: write('warn'), error: write('error') };
}
