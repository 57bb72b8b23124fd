// Where an entry stands in the window's history. The hash router writes its index (`idx`)
// into the state of every entry it makes, and the browser keeps that state through a reload,
// so a move by Back or Forward is undone by the difference of two indexes. An entry made by
// typing an address has no index: it is given the one after the entry it was typed on.
import { useLayoutEffect, useRef } from 'react';
import { useLocation } from 'react-router';

/** The index of the entry the window shows; null when it has none. */
export function entryIndex(): number | null {
  const state = window.history.state as { idx?: unknown } | null | undefined;
  return typeof state?.idx === 'number' ? state.idx : null;
}

/**
 * Numbers each entry made by a typed address as it arrives, before anything reads it. Only
 * under the hash router, whose entries are the window's.
 */
export function NumberedEntries(): null {
  const location = useLocation();
  const left = useRef<number | null>(null);
  useLayoutEffect(() => {
    left.current = entryIndex();
  }, [location]);
  // Heard before the router's own listener, which may draw the new entry at once: captured,
  // and added before the router adds its own.
  useLayoutEffect(() => {
    const number = () => {
      if (entryIndex() === null && left.current !== null) {
        // A typed address always adds its entry right after the one shown.
        window.history.replaceState({ ...window.history.state, idx: left.current + 1 }, '');
      }
      left.current = entryIndex();
    };
    window.addEventListener('popstate', number, { capture: true });
    return () => window.removeEventListener('popstate', number, { capture: true });
  }, []);
  return null;
}
