// Shared pieces of the lesson-plan tests: a profile, a ready configuration, storage that
// keeps JSON text as the real adapters do, and a logger whose lines can be read back.
import type { Clock } from '../../core/clock';
import type { Ids } from '../../core/ids';
import { createLogger, type Logger } from '../../core/logger';
import type { StorageAdapter } from '../../core/storage/storage-adapter';
import { emptyLessonPlanConfig, type LessonPlanConfig, type LessonPlanProfile } from '../config';

export const PROFILE: LessonPlanProfile = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  educationDept: '',
  place: 'Hà Nội',
};

/** Lesson 1 of chapter 1 of the KNTT series, chosen as the panel chooses it. */
export function readyConfig(over: Partial<LessonPlanConfig> = {}): LessonPlanConfig {
  return {
    ...emptyLessonPlanConfig(),
    bookSeries: 'KNTT',
    grade: 12,
    chapterId: 'KNTT-T12-C1',
    lessonId: 'KNTT-T12-C1-B-1',
    periodsInput: '3',
    yccdCodes: ['TOAN12_GT_C1_01', 'TOAN12_GT_C1_02'],
    digitalTools: ['geogebra'],
    ...over,
  };
}

export interface LogLines {
  logger: Logger;
  lines: Array<Record<string, unknown>>;
  /** The lines with that message. */
  named(msg: string): Array<Record<string, unknown>>;
}

export function logLines(): LogLines {
  const lines: Array<Record<string, unknown>> = [];
  const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });
  return { logger, lines, named: (msg) => lines.filter((l) => l.msg === msg) };
}

export const fixedClock = (iso = '2026-11-03T01:30:00.000Z'): Clock => ({
  now: () => new Date(iso),
});

/** A clock that moves one minute on at every reading. */
export function tickingClock(start = '2026-11-03T01:30:00.000Z'): Clock {
  let t = Date.parse(start);
  return { now: () => new Date((t += 60_000)) };
}

export function countingIds(prefix = 'draft'): Ids {
  let n = 0;
  return { next: () => `${prefix}-${(n += 1)}` };
}

export interface MemoryStorage extends StorageAdapter {
  /** The stored JSON texts by key. */
  readonly texts: Map<string, string>;
  writes: number;
  /** While set, each write waits for it before it lands. */
  gate: Promise<void> | null;
}

/** Values are kept as JSON text, so nothing the page holds is shared with what is stored. */
export function memoryStorage(initial: Record<string, unknown> = {}): MemoryStorage {
  const texts = new Map(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  const s: MemoryStorage = {
    texts,
    writes: 0,
    gate: null,
    async get(key) {
      const t = texts.get(key);
      return t === undefined ? undefined : JSON.parse(t);
    },
    async set(key, value) {
      const text = JSON.stringify(value);
      if (s.gate) await s.gate;
      texts.set(key, text);
      s.writes += 1;
    },
    async flush() {},
  };
  return s;
}

/** A promise and the function that settles it. */
export function deferred<T = void>(): { promise: Promise<T>; resolve: (v: T) => void } {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
