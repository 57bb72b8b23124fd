// Back, Forward or a typed address that names another stored draft while its kind has unsaved
// work: the routes keep showing what they showed, and the history is moved back to it by as
// many entries as it went, so that every entry stays as it was whatever the answer to the
// question that follows.
import { useCallback, useEffect, useRef, useState } from 'react';
import { matchRoutes, useLocation, useNavigate, type Location } from 'react-router';
import type { DocumentType, HistoryItem } from '../history/history-item';
import { DRAFT_ROUTES } from './draft-routes';
import { entryIndex } from './entry-index';
import { replacesUnsavedWork, type OpenTarget, type Way } from './open-target';

const draftRoutes = (Object.keys(DRAFT_ROUTES) as DocumentType[]).map((type) => ({
  path: DRAFT_ROUTES[type],
  type,
}));

/** The draft an address names, read as the routes read it; null for any other address. */
export function addressedDraft(pathname: string): Pick<HistoryItem, 'type' | 'id'> | null {
  const match = matchRoutes(draftRoutes, pathname)?.[0];
  const id = match?.params.draftId;
  return match && id ? { type: match.route.type, id } : null;
}

const sameDraft = (a: string, b: string) => {
  const x = addressedDraft(a);
  const y = addressedDraft(b);
  return x !== null && y !== null && x.type === y.type && x.id === y.id;
};
const samePlace = (a: string, b: string) => a === b || sameDraft(a, b);
const placeOf = (l: Location) => l.pathname + l.search;

/** Where the stored drafts of each kind are read, for the title the question shows. */
export type DraftTitles = Record<
  DocumentType,
  { get(id: string): Promise<{ title: string } | null> }
>;

/** An address that named another draft while its kind had unsaved work. */
interface Held {
  from: Location;
  to: Location;
  /** The index of the entry it stands in. */
  at: number | null;
  draft: Pick<HistoryItem, 'type' | 'id'>;
  /** Entries the history moved from what is shown; 0 when it changed in place. */
  moved: number;
}

interface RouteState {
  /** The last address seen, and the location the routes show with its entry's index. */
  seen: Location;
  shown: Location;
  shownAt: number | null;
}

export interface HeldAddress {
  /** The location the routes show: the address's, unless it is held for the question. */
  location: Location;
  /** The question about a held address, once the history is back on what is shown. */
  asked: OpenTarget | null;
  forget(): void;
  /** Moves the address to `place` by `way`; the routes show it unasked once it is there. */
  go(place: string, way: Way): void;
  /** Whether a move of the guard's own is still on its way. */
  moving: boolean;
}

/**
 * Holds addresses that would replace unsaved work. `busy` says whether an answer is being
 * carried out: going elsewhere meanwhile keeps its question.
 */
export function useHeldAddress(drafts: DraftTitles, busy: () => boolean): HeldAddress {
  const navigate = useNavigate();
  const location = useLocation();
  const [asked, setAsked] = useState<OpenTarget | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The guard's own moves pass unasked, in the order they were made; any other address is
  // checked as it comes.
  const [passing, setPassing] = useState<readonly string[]>([]);
  const [route, setRoute] = useState<RouteState>(() => ({
    seen: location,
    shown: location,
    shownAt: entryIndex(),
  }));
  const [held, setHeld] = useState<Held | null>(null);
  let shown = route.shown;
  if (route.seen !== location) {
    const at = entryIndex();
    const ours = passing.length > 0 && samePlace(placeOf(location), passing[0]);
    const draft = ours ? null : addressedDraft(location.pathname);
    const hold = draft !== null && replacesUnsavedWork(draft);
    if (passing.length > 0) setPassing(ours ? passing.slice(1) : []);
    let shownAt = route.shownAt;
    if (hold) {
      // An in-memory history (tests) leaves the window's entry as it is: there the address
      // changed in place.
      const moved = at === null || shownAt === null ? 0 : at - shownAt;
      setHeld({ from: route.shown, to: location, at, draft, moved });
    } else {
      shown = location;
      shownAt = at;
      if (!ours) {
        // The teacher went elsewhere meanwhile: the question is no longer about this address.
        setHeld(null);
        if (asked && !busy()) setAsked(null);
      }
    }
    setRoute({ seen: location, shown, shownAt });
  }

  // The navigate function changes with every address; the held address must not re-run.
  const latest = useRef({ navigate, drafts });
  latest.current = { navigate, drafts };
  const go = useCallback((place: string, way: Way, state?: unknown) => {
    setPassing((p) => [...p, place]);
    const { navigate } = latest.current;
    void (typeof way === 'number'
      ? navigate(way)
      : navigate(place, { replace: way === 'replace', state }));
  }, []);

  // Before the question, the history is moved back to what is shown.
  useEffect(() => {
    if (!held) return;
    const { from, to, at, draft, moved } = held;
    let current = true;
    void latest.current.drafts[draft.type]
      .get(draft.id)
      .catch(() => null)
      .then((stored) => {
        if (!current || !live.current) return;
        if (!stored) {
          // A draft that is not stored replaces nothing; its page says it is missing.
          setHeld(null);
          setRoute((r) => (r.seen === to ? { ...r, shown: to, shownAt: at } : r));
          return;
        }
        if (moved === 0) go(placeOf(from), 'replace', from.state);
        else go(placeOf(from), -moved);
        setAsked({
          ...draft,
          title: stored.title,
          href: placeOf(to),
          way: moved === 0 ? 'replace' : moved,
        });
      });
    return () => {
      current = false;
    };
  }, [held, go]);

  const forget = useCallback(() => setAsked(null), []);
  return { location: shown, asked, forget, go, moving: passing.length > 0 };
}
