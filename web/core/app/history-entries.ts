// Where the addresses the page has seen stand in the window's history, so that a move by Back
// or Forward can be undone by as many entries as it went. The router says only which entry it
// now shows (its key) and how it got there; the order of the entries is kept here.
import type { NavigationType } from 'react-router';

export interface HistoryEntries {
  /** Keys of the known entries, in the history's order, without gaps. */
  keys: readonly string[];
  /** Where the shown entry stands among them; null when that is not known. */
  at: number | null;
}

// What the router calls every entry it did not make itself: the first one, and one made by
// typing an address. Such a key says nothing about where the entry stands.
const UNKEYED = 'default';

export function firstEntry(key: string): HistoryEntries {
  return { keys: [key], at: 0 };
}

/** The entries after the router moved to the entry with `key` by `action`. */
export function followEntry(
  entries: HistoryEntries,
  action: `${NavigationType}`,
  key: string,
): HistoryEntries {
  const { keys, at } = entries;
  if (action === 'PUSH') {
    // Pushed on an entry of unknown place: nothing known is surely next to it.
    return at === null ? firstEntry(key) : { keys: [...keys.slice(0, at + 1), key], at: at + 1 };
  }
  if (action === 'REPLACE') {
    return at === null ? entries : { keys: keys.map((k, i) => (i === at ? key : k)), at };
  }
  // A traversal, or a typed address: the entries the page knows keep their order (a typed
  // address drops those after it, but their keys never come back).
  const found = key === UNKEYED ? -1 : keys.indexOf(key);
  return { keys, at: found < 0 ? null : found };
}

/** How many entries the history moved from `from` to the entry `now`; null when not known. */
export function entriesMoved(from: number | null, now: HistoryEntries): number | null {
  return from === null || now.at === null ? null : now.at - from;
}
