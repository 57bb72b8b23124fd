// Between a history link and its page: opening a document of a kind whose unsaved work would
// be replaced asks first whether to save it, drop it, or stay. An address that names another
// draft (Back, Forward, a typed address) is held and asked about the same way.
import { useCallback, useMemo, useState, type MouseEvent, type ReactNode } from 'react';
import type { Location } from 'react-router';
import type { OpenRowHandler } from '../history/history-table';
import { useHeldAddress, type DraftTitles } from './held-address';
import { useOpenDraftAnswers } from './open-draft-answers';
import { OpenDraftQuestion } from './open-draft-question';
import { replacesUnsavedWork, type OpenTarget } from './open-target';
import type { ExamPageDeps, LessonPlanPageDeps } from './page-deps';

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
  const [row, setRow] = useState<OpenTarget | null>(null);
  const answers = useOpenDraftAnswers(lessonPlanDeps, examDeps, (target) => {
    close();
    address.go(target.href, target.way);
  });
  const drafts = useMemo<DraftTitles>(
    () => ({ 'lesson-plan': lessonPlanDeps.drafts, exam: examDeps.drafts }),
    [lessonPlanDeps.drafts, examDeps.drafts],
  );
  const address = useHeldAddress(drafts, answers.busy);
  const close = () => {
    setRow(null);
    address.forget();
  };
  const pending = row ?? address.asked;

  const onOpen = useCallback<OpenRowHandler>((item, event: MouseEvent<HTMLAnchorElement>) => {
    if (!item.href || !replacesUnsavedWork(item)) return;
    event.preventDefault();
    setRow({ type: item.type, id: item.id, title: item.title, href: item.href, way: 'push' });
  }, []);

  const cancel = () => {
    if (!answers.busy()) close();
  };

  const dialog = (
    <OpenDraftQuestion
      target={pending}
      // Asked once the address is back on what is shown, so an answer moves on from there.
      open={pending !== null && !address.moving}
      error={pending && answers.errorFor(pending)}
      saving={answers.saving}
      onCancel={cancel}
      onDiscard={() => pending && answers.discard(pending)}
      onSave={() => pending && void answers.saveThenOpen(pending)}
    />
  );
  return { onOpen, dialog, location: address.location };
}
