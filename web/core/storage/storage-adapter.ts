/** A value as stored: JSON (records, lists, texts, numbers, booleans, null). */
export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/**
 * The one key-value interface of the page. `get` gives `undefined` for a key never written;
 * a key cleared with null reads back as null, and readers treat both alike.
 */
export interface StorageAdapter {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  /** Completes when everything stored so far is on disk. */
  flush(): Promise<void>;
  /**
   * True where this program is the only writer of what is stored (its settings file), so a
   * reader may keep what it last read or wrote. Local storage is shared by the browser's tabs.
   */
  readonly singleWriter?: boolean;
}

export function isNullish(value: unknown): value is null | undefined {
  return value === null || value === undefined;
}
