/** A value as stored: JSON (records, lists, texts, numbers, booleans, null). */
export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/** A stored list as read by `StoredLists`: the key never written, a value that is no list, or the list. */
export type ListRead =
  { state: 'absent' } | { state: 'not-list' } | { state: 'list'; entries: unknown[] };

/**
 * Operations on a list kept under one key that move only what they need, so that a long list
 * is neither read whole to be shown nor sent whole to be changed.
 */
export interface StoredLists {
  /**
   * The list with, in every record, the members named in `omit` that hold a record or a list
   * given as an empty one of the same kind (scalars stay): enough to list and check entries.
   */
  view(key: string, omit: readonly string[]): Promise<ListRead>;
  /** The records of the list whose `id` is the text `id`, whole, in stored order. */
  find(key: string, id: string): Promise<ListRead>;
  /**
   * Puts `entry` (a record with a text `id`) first and drops the other records with its id;
   * completes when that is on disk. False, and nothing written, when the stored value is
   * present but not a list. Puts on one key are applied in the order they were made.
   */
  put(key: string, entry: unknown): Promise<boolean>;
}

/**
 * The one key-value interface of the page. `get` gives `undefined` for a key never written;
 * a key cleared with null reads back as null, and readers treat both alike.
 */
export interface StorageAdapter {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  /** Completes when everything stored so far is on disk. */
  flush(): Promise<void>;
  /** Where the storage itself can work on a stored list; otherwise see `storedLists`. */
  readonly lists?: StoredLists;
  /** What opening the settings file lost, and where the file as it was lies. */
  readonly setAside?: SettingsSetAside;
}

/**
 * The settings file could not be read and was moved to `path`; or it was read with `replaced`
 * characters that could not be read put as U+FFFD, its bytes as they were copied to `path`.
 */
export type SettingsSetAside =
  | { readonly kind: 'unreadable'; readonly path: string }
  | { readonly kind: 'mended'; readonly path: string; readonly replaced: number };

export function isNullish(value: unknown): value is null | undefined {
  return value === null || value === undefined;
}
