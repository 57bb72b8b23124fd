// The authoring pages' routes, by the kind of document they open: the route table declares
// them, and the open-draft guard reads an address with them.
import type { DocumentType } from '../history/history-item';

export const DRAFT_ROUTES: Readonly<Record<DocumentType, string>> = {
  'lesson-plan': 'giao-an/:draftId?',
  exam: 'de-kiem-tra/:draftId?',
};
