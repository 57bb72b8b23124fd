// Between a history link and its page: opening a document of a kind whose unsaved work would
// be replaced asks first whether to save it, drop it, or stay. An address that names another
// draft (Back, Forward) is held the same way: the routes keep showing what they showed.
import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { matchRoutes, useLocation, useNavigate, type Location } from 'react-router';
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

/** What the dialog asks about: a history row, or the draft an address named. */
interface OpenTarget {
  type: DocumentType;
  id: string;
  title: string;
  href: string;
  /** The address already moved there once (Back, Forward): going on takes its entry back. */
  replace: boolean;
}

/** An address that named another draft while its kind had unsaved work. */
interface HeldAddress {
  from: Location;
  to: Location;
  draft: Pick<HistoryItem, 'type' | 'id'>;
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

  // The guard's own navigations pass unasked; any other address is checked as it comes.
  const [passing, setPassing] = useState<string | null>(null);
  const [route, setRoute] = useState({ seen: location, shown: location });
  const [held, setHeld] = useState<HeldAddress | null>(null);
  let shown = route.shown;
  if (route.seen !== location) {
    const ours = passing !== null && samePlace(placeOf(location), passing);
    const draft = ours ? null : addressedDraft(location.pathname);
    const hold = draft !== null && replacesUnsavedWork(draft);
    if (passing !== null) setPassing(null);
    if (hold) {
      setHeld({ from: route.shown, to: location, draft });
    } else {
      shown = location;
      if (!ours) {
        // The teacher went elsewhere meanwhile: the question is no longer about this address.
        setHeld(null);
        if (pending?.replace && !savingRef.current) setPending(null);
      }
    }
    setRoute({ seen: location, shown });
  }

  // The navigate function changes with every address; the held address must not re-run.
  const latest = useRef({ navigate, lessonPlanDeps, examDeps });
  latest.current = { navigate, lessonPlanDeps, examDeps };
  const go = useCallback((to: string, replace: boolean, state?: unknown) => {
    setPassing(to);
    void latest.current.navigate(to, { replace, state });
  }, []);

  // The address has already moved: it is put back on what is shown before the question.
  useEffect(() => {
    if (!held) return;
    const { from, to, draft } = held;
    go(placeOf(from), true, from.state);
    let current = true;
    const deps = latest.current;
    const drafts = draft.type === 'lesson-plan' ? deps.lessonPlanDeps.drafts : deps.examDeps.drafts;
    void drafts
      .get(draft.id)
      .catch(() => null)
      .then((stored) => {
        if (!current || !live.current) return;
        const href = placeOf(to);
        // A draft that is not stored replaces nothing; its page says it is missing.
        if (!stored) go(href, true);
        else {
          setError(null);
          setPending({ ...draft, title: stored.title, href, replace: true });
        }
      });
    return () => {
      current = false;
    };
  }, [held, go]);

  const onOpen = useCallback<OpenRowHandler>((row, event: MouseEvent<HTMLAnchorElement>) => {
    if (!row.href || !replacesUnsavedWork(row)) return;
    event.preventDefault();
    setError(null);
    setPending({ type: row.type, id: row.id, title: row.title, href: row.href, replace: false });
  }, []);

  const open = (target: OpenTarget) => {
    setPending(null);
    setError(null);
    go(target.href, target.replace);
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
      open={pending !== null}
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
