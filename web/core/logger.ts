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

// Written in place of a value that cannot be turned into JSON (nested too deep, a getter or
// toJSON that throws), so the rest of the line still reaches the log.
const UNWRITABLE = '[unserialisable]';

/** JSON text of one field; BigInts as their digits, a loop back to an ancestor as a marker. */
function fieldJson(value: unknown): string | undefined {
  const ancestors: object[] = [];
  try {
    return JSON.stringify(value, function (this: unknown, key: string, v: unknown) {
      // Nested records are checked too: a secret inside a logged value is still a secret.
      if (key !== '' && SECRET_KEY.test(key)) return undefined;
      if (typeof v === 'bigint') return v.toString();
      if (typeof v !== 'object' || v === null) return v;
      while (ancestors.length > 0 && ancestors[ancestors.length - 1] !== this) ancestors.pop();
      if (ancestors.includes(v)) return '[Circular]';
      ancestors.push(v);
      return v;
    });
  } catch {
    return JSON.stringify(UNWRITABLE);
  }
}

function safeFailureText(failure: unknown): string {
  try {
    return failureText(failure);
  } catch {
    return UNWRITABLE;
  }
}

export function formatLogLine(
  instant: Date,
  level: 'info' | 'warn' | 'error',
  msg: string,
  runRequestId: string,
  fields: LogFields = {},
): string {
  const members: string[] = [];
  const put = (key: string, value: unknown) => {
    const json = fieldJson(value);
    if (json !== undefined) members.push(`${JSON.stringify(key)}:${json}`);
  };
  put('ts', logTimestamp(instant));
  put('level', level);
  put('msg', msg);
  put('requestId', fields.requestId !== undefined ? fields.requestId : runRequestId);
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined || RESERVED.has(key) || SECRET_KEY.test(key)) continue;
    if (value === null) put(key, null);
    else if (key === 'error') put(key, safeFailureText(value).slice(0, ERROR_FIELD_MAX));
    else if (key === 'cause') put(key, safeFailureText(value));
    else put(key, value);
  }
  return `{${members.join(',')}}`;
}

export function createLogger(options: LoggerOptions): Logger {
  const sink = options.sink ?? ((line: string) => console.log(line));
  const now = options.now ?? (() => new Date());
  // A log call never throws: logging a failure must not become a failure of its own.
  const write = (level: 'info' | 'warn' | 'error') => (msg: string, fields?: LogFields) => {
    try {
      let line: string;
      try {
        line = formatLogLine(now(), level, msg, options.requestId, fields);
      } catch {
        line = formatLogLine(now(), level, msg, options.requestId, { fields: UNWRITABLE });
      }
      sink(line);
    } catch {
      // Nowhere left to report it.
    }
  };
  return { info: write('info'), warn: write('warn'), error: write('error') };
}
