// What the open-draft guard asks about, and whether opening it needs a question at all.
import { useExamStore } from '../../exam/exam-store';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import type { DocumentType, HistoryItem } from '../history/history-item';
import { hasChangedEdits } from '../unsaved/open-edits';

/**
 * How the address goes on to the document: "push" for a history row; for a held address, the
 * entries to move again after the history was moved back, or "replace" when the address
 * changed in place and was given back what was shown.
 */
export type Way = 'push' | 'replace' | number;

/** A history row, or the stored draft an address named. */
export interface OpenTarget {
  type: DocumentType;
  id: string;
  title: string;
  href: string;
  way: Way;
}

/**
 * Whether opening the draft would replace unsaved work of its own kind; text still open in a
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
