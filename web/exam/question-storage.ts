// Cards as they are stored in a draft and read back. Stored cards are untrusted: anything
// that is not a well-formed card is dropped and counted, never shown half-read.
import { sanitizeDoc } from '../richdoc/sanitize';
import type { RichDoc } from '../richdoc/model';
import type { Question, QuestionCard, QuestionSlot, TfItem } from './question-records';

export type QuestionCards = Record<string, QuestionCard>;

/** What a draft keeps of a card: its question, never the failure of a generation. */
export interface StoredCard {
  variant: number;
  edited: boolean;
  content: Question;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isDoc(value: unknown): boolean {
  return isRecord(value) && value.type === 'doc' && Array.isArray(value.content);
}

const doc = (value: unknown): RichDoc => sanitizeDoc(value);

/** A stored question with every document sanitised, or null when it is not a question. */
export function sanitizeQuestion(value: unknown): Question | null {
  if (!isRecord(value) || !isDoc(value.solution)) return null;
  const solution = doc(value.solution);
  switch (value.kind) {
    case 'mcq': {
      const { stem, options, answer } = value;
      if (!isDoc(stem) || !Array.isArray(options) || options.length !== 4) return null;
      if (!options.every(isDoc)) return null;
      if (answer !== null && answer !== 0 && answer !== 1 && answer !== 2 && answer !== 3) {
        return null;
      }
      return { kind: 'mcq', stem: doc(stem), options: options.map(doc), answer, solution };
    }
    case 'tf': {
      const { lead, items } = value;
      if (!isDoc(lead) || !Array.isArray(items) || items.length !== 4) return null;
      const checked: TfItem[] = [];
      for (const item of items) {
        if (!isRecord(item) || !isDoc(item.text)) return null;
        if (item.answer !== null && typeof item.answer !== 'boolean') return null;
        checked.push({ text: doc(item.text), answer: item.answer });
      }
      return { kind: 'tf', lead: doc(lead), items: checked, solution };
    }
    case 'short': {
      const { stem, answer } = value;
      if (!isDoc(stem) || typeof answer !== 'string') return null;
      return { kind: 'short', stem: doc(stem), answer, solution };
    }
    default:
      return null;
  }
}

const KEY_PREFIXES = ['p1·', 'p2·', 'p3·'];

/** The cards of a stored draft, and how many stored entries could not be read. */
export function loadDraftQuestions(stored: unknown): { cards: QuestionCards; dropped: number } {
  const cards: QuestionCards = {};
  if (!isRecord(stored)) return { cards, dropped: stored == null ? 0 : 1 };
  let dropped = 0;
  for (const [key, card] of Object.entries(stored)) {
    const content =
      KEY_PREFIXES.some((p) => key.startsWith(p)) &&
      isRecord(card) &&
      Number.isInteger(card.variant) &&
      (card.variant as number) >= 0 &&
      typeof card.edited === 'boolean'
        ? sanitizeQuestion(card.content)
        : null;
    if (content === null) {
      dropped += 1;
      continue;
    }
    const { variant, edited } = card as { variant: number; edited: boolean };
    cards[key] = { variant, edited, content };
  }
  return { cards, dropped };
}

/** Keeps the cards whose slot still exists and lists the keys of the others. */
export function reconcileQuestions(
  slots: readonly QuestionSlot[],
  cards: QuestionCards,
): { kept: QuestionCards; removed: string[] } {
  const keys = new Set(slots.map((s) => s.key));
  const kept: QuestionCards = {};
  const removed: string[] = [];
  for (const [key, card] of Object.entries(cards)) {
    if (keys.has(key)) kept[key] = card;
    else removed.push(key);
  }
  return { kept, removed };
}

/** The cards a draft stores: only those with a question. */
export function questionsForDraft(cards: QuestionCards): Record<string, StoredCard> {
  const out: Record<string, StoredCard> = {};
  for (const [key, card] of Object.entries(cards)) {
    if (card.content !== null) {
      out[key] = { variant: card.variant, edited: card.edited, content: card.content };
    }
  }
  return out;
}
