// Between a history link and its page: opening a document of a kind whose unsaved work would
// be replaced asks first whether to save it, drop it, or stay. An address that names another
// draft (Back, Forward) is held the same way: the routes keep showing what they showed, and
// the history moves back to it, so that it stays as it was whatever the answer.
import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import {
  matchRoutes,
  useLocation,
  useNavigate,
  useNavigationType,
  type Location,
} from 'react-router';
import { saveExamDraft } from '../../exam/exam-drafts';
import { useExamStore } from '../../exam/exam-store';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import { saveLessonPlanDraft } from '../../lesson-plan/save-lesson-plan-draft';
import { AppError, messageFor } from '../errors';
import type { DocumentType, HistoryItem } from '../history/history-item';
import type { OpenRowHandler } from '../history/history-table';
import { failureText } from '../logger';
import type { Result } from '../result';
import { Button, Modal } from '../ui';
import { hasChangedEdits } from '../unsaved/open-edits';
import { DRAFT_ROUTES } from './draft-routes';
import { entriesMoved, firstEntry, followEntry, type HistoryEntries } from './history-entries';
import type { ExamPageDeps, LessonPlanPageDeps } from './page-deps';
import '../history/history.css';

const KIND_TEXTS: Record<DocumentType, { title: string; docWord: string; replaced: string }> = {
  'lesson-plan': {
    title: 'Giáo án đang soạn chưa được lưu',
    docWord: 'giáo án',
    replaced: 'giáo án đang soạn',
  },
  exam: {
    title: 'Ma trận đề đang làm chưa được lưu',
    docWord: 'đề kiểm tra',
    replaced: 'ma trận đề đang làm',
  },
};

/**
 * Whether opening the row would replace unsaved work of its own kind; text still open in a
 * field editor counts as unsaved.
 */
export function replacesUnsavedWork(row: Pick<HistoryItem, 'type' | 'id'>): boolean {
  if (row.type === 'lesson-plan') {
    const s = useLessonPlanStore.getState();
    const unsaved = s.dirty || hasChangedEdits('lesson-plan');
    return unsaved && s.locked && s.request !== null && s.draftId !== row.id;
  }
  if (row.type === 'exam') {
    const s = useExamStore.getState();
    const unsaved = s.dirty || hasChangedEdits('exam');
    return unsaved && s.selected.length > 0 && s.draftId !== row.id;
  }
  return false;
}

function storedDraftId(kind: DocumentType): string | null {
  return kind === 'lesson-plan'
    ? useLessonPlanStore.getState().draftId
    : useExamStore.getState().draftId;
}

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

/**
 * How the address goes on to a document: "push" for a history row; for an address that was
 * held, the entries to move again after the history was moved back, or "replace" when that
 * move is not known (a typed address) and the held entry was given back what was shown.
 */
type Way = 'push' | 'replace' | number;

/** What the dialog asks about: a history row, or the draft an address named. */
interface OpenTarget {
  type: DocumentType;
  id: string;
  title: string;
  href: string;
  way: Way;
}

/** An address that named another draft while its kind had unsaved work. */
interface HeldAddress {
  from: Location;
  to: Location;
  draft: Pick<HistoryItem, 'type' | 'id'>;
  /** Entries the history moved from what is shown (Back, Forward); null when not known. */
  moved: number | null;
}

interface RouteState {
  /** The last address seen, and the location the routes show. */
  seen: Location;
  shown: Location;
  entries: HistoryEntries;
  /** Where the shown location's entry stands among the entries. */
  shownAt: number | null;
}

export interface OpenDraftGuard {
  onOpen: OpenRowHandler;
  dialog: ReactNode;
  /** The location the routes show: the address's, unless it is held for the question. */
  location: Location;
}

export function useOpenDraftGuard(
  lessonPlanDeps: LessonPlanPageDeps,
  examDeps: ExamPageDeps,
): OpenDraftGuard {
  const navigate = useNavigate();
  const location = useLocation();
  const action = useNavigationType();
  const [pending, setPending] = useState<OpenTarget | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<AppError | null>(null);
  // Read synchronously, so a second press in the same tick cannot start a second save.
  const savingRef = useRef(false);
  const live = useRef(true);
  const loggerOf = (kind: DocumentType) =>
    kind === 'lesson-plan' ? lessonPlanDeps.logger : examDeps.logger;
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The guard's own navigations pass unasked, in the order they were made; any other address
  // is checked as it comes.
  const [passing, setPassing] = useState<readonly string[]>([]);
  const [route, setRoute] = useState<RouteState>(() => ({
    seen: location,
    shown: location,
    entries: firstEntry(location.key),
    shownAt: 0,
  }));
  const [held, setHeld] = useState<HeldAddress | null>(null);
  let shown = route.shown;
  if (route.seen !== location) {
    const entries = followEntry(route.entries, action, location.key);
    const ours = passing.length > 0 && samePlace(placeOf(location), passing[0]);
    const draft = ours ? null : addressedDraft(location.pathname);
    const hold = draft !== null && replacesUnsavedWork(draft);
    if (passing.length > 0) setPassing(ours ? passing.slice(1) : []);
    let shownAt = route.shownAt;
    if (hold) {
      // Only Back and Forward moved the history; a typed address or a page's own navigation
      // has no move to undo.
      const moved = action === 'POP' ? entriesMoved(shownAt, entries) : null;
      setHeld({ from: route.shown, to: location, draft, moved: moved === 0 ? null : moved });
    } else {
      shown = location;
      shownAt = entries.at;
      if (!ours) {
        // The teacher went elsewhere meanwhile: the question is no longer about this address.
        setHeld(null);
        if (pending && pending.way !== 'push' && !savingRef.current) setPending(null);
      }
    }
    setRoute({ seen: location, shown, entries, shownAt });
  }

  // The navigate function changes with every address; the held address must not re-run.
  const latest = useRef({ navigate, lessonPlanDeps, examDeps });
  latest.current = { navigate, lessonPlanDeps, examDeps };
  /** Moves the address to `place` by `way`; the routes show it unasked once it is there. */
  const go = useCallback((place: string, way: Way, state?: unknown) => {
    setPassing((p) => [...p, place]);
    const { navigate } = latest.current;
    void (typeof way === 'number'
      ? navigate(way)
      : navigate(place, { replace: way === 'replace', state }));
  }, []);

  // The address has already moved to a stored draft: before the question, the history is
  // moved back to what is shown (or, after a typed address, the entry is given it back).
  useEffect(() => {
    if (!held) return;
    const { from, to, draft, moved } = held;
    let current = true;
    const deps = latest.current;
    const drafts = draft.type === 'lesson-plan' ? deps.lessonPlanDeps.drafts : deps.examDeps.drafts;
    void drafts
      .get(draft.id)
      .catch(() => null)
      .then((stored) => {
        if (!current || !live.current) return;
        if (!stored) {
          // A draft that is not stored replaces nothing; its page says it is missing.
          setHeld(null);
          setRoute((r) => (r.seen === to ? { ...r, shown: to, shownAt: r.entries.at } : r));
          return;
        }
        if (moved === null) go(placeOf(from), 'replace', from.state);
        else go(placeOf(from), -moved);
        setError(null);
        setPending({ ...draft, title: stored.title, href: placeOf(to), way: moved ?? 'replace' });
      });
    return () => {
      current = false;
    };
  }, [held, go]);

  const onOpen = useCallback<OpenRowHandler>((row, event: MouseEvent<HTMLAnchorElement>) => {
    if (!row.href || !replacesUnsavedWork(row)) return;
    event.preventDefault();
    setError(null);
    setPending({ type: row.type, id: row.id, title: row.title, href: row.href, way: 'push' });
  }, []);

  const open = (target: OpenTarget) => {
    setPending(null);
    setError(null);
    go(target.href, target.way);
  };

  const cancel = () => {
    if (savingRef.current) return;
    setPending(null);
    setError(null);
  };

  const discard = () => {
    if (!pending || savingRef.current) return;
    loggerOf(pending.type).info('open-draft-discard-changes', {
      kind: pending.type,
      draftId: pending.id,
      discardedId: storedDraftId(pending.type),
    });
    open(pending);
  };

  const saveThenOpen = async () => {
    const row = pending;
    if (!row || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      const result: Result<unknown> | null | undefined =
        row.type === 'lesson-plan'
          ? await saveLessonPlanDraft(lessonPlanDeps)
          : await saveExamDraft(examDeps);
      if (!live.current) return;
      if (result && !result.ok) setError(result.error);
      else open(row);
    } catch (thrown) {
      loggerOf(row.type).error('open-draft-save-failed', {
        code: 'DRAFT_SAVE_FAILED',
        kind: row.type,
        cause: failureText(thrown),
      });
      if (live.current) {
        setError(
          new AppError('DRAFT_SAVE_FAILED', 'lỗi không mong đợi khi lưu', [], { cause: thrown }),
        );
      }
    } finally {
      savingRef.current = false;
      if (live.current) setSaving(false);
    }
  };

  const texts = pending ? KIND_TEXTS[pending.type] : null;
  const dialog = (
    <Modal
      // Asked once the address is back on what is shown, so an answer moves on from there.
      open={pending !== null && passing.length === 0}
      title={texts?.title ?? ''}
      description={
        pending && texts
          ? `Mở “${pending.title}” sẽ thay ${texts.replaced}. Lưu lại trước khi mở?`
          : ''
      }
      onDismiss={cancel}
    >
      {error && texts && (
        <p className="kx-open-guard__error" role="alert">
          {messageFor(error, texts.docWord)}
        </p>
      )}
      <div className="kx-dialog__actions">
        <Button variant="secondary" disabled={saving} onClick={cancel}>
          Hủy
        </Button>
        <Button variant="secondary" disabled={saving} onClick={discard}>
          Bỏ thay đổi
        </Button>
        <Button
          variant="primary"
          disabled={saving}
          aria-busy={saving || undefined}
          onClick={() => void saveThenOpen()}
        >
          Lưu rồi mở
        </Button>
      </div>
    </Modal>
  );

  return { onOpen, dialog, location: shown };
}
