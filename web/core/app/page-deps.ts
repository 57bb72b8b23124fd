// What the root hands to the two authoring pages. Each record is rebuilt only when a member
// changes, so a page keeps the same record across re-renders.
import { useMemo } from 'react';
import { createExamDraftRepository, type ExamDraftRepository } from '../../exam/exam-drafts';
import {
  createLessonPlanDraftRepository,
  type LessonPlanDraftRepository,
} from '../../lesson-plan/drafts';
import type { Services } from '../services';

export interface LessonPlanPageDeps {
  generator: Services['lessonPlanGenerator'];
  /** Over the signed-in account's own storage. */
  drafts: LessonPlanDraftRepository;
  clock: Services['clock'];
  ids: Services['ids'];
  logger: Services['logger'];
  fileExport: Services['fileExport'];
}

export interface ExamPageDeps {
  drafts: ExamDraftRepository;
  clock: Services['clock'];
  ids: Services['ids'];
  logger: Services['logger'];
  fileExport: Services['fileExport'];
  generator: Services['examQuestionGenerator'];
}

export function useLessonPlanPageDeps(s: Services): LessonPlanPageDeps {
  const { lessonPlanGenerator: generator, storage, clock, ids, logger, fileExport } = s;
  const drafts = useMemo(() => createLessonPlanDraftRepository(storage, logger), [storage, logger]);
  return useMemo(
    () => ({ generator, drafts, clock, ids, logger, fileExport }),
    [generator, drafts, clock, ids, logger, fileExport],
  );
}

export function useExamPageDeps(s: Services): ExamPageDeps {
  const { examQuestionGenerator: generator, storage, clock, ids, logger, fileExport } = s;
  const drafts = useMemo(() => createExamDraftRepository(storage, logger), [storage, logger]);
  return useMemo(
    () => ({ drafts, clock, ids, logger, fileExport, generator }),
    [drafts, clock, ids, logger, fileExport, generator],
  );
}
