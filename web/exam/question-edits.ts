// Editing a question card: its rich fields with their labels, the answer draft kept beside
// them, and the question built from both when the teacher presses "Xong".
import type { EditableField } from '../richdoc/use-editable-fields';
import type { RichDoc } from '../richdoc/model';
import type { Question } from './question-records';
import { ITEM_LETTERS, OPTION_LETTERS } from './question-slots';

/** What the answer controls hold while a card is edited. */
export type AnswerDraft =
  | { kind: 'mcq'; answer: number | null }
  | { kind: 'tf'; answers: (boolean | null)[] }
  | { kind: 'short'; answer: string };

/** The editable fields of a question, in the order they are shown. */
export function questionFields(question: Question): EditableField[] {
  const solution = { id: 'solution', label: 'Lời giải', doc: question.solution };
  switch (question.kind) {
    case 'mcq':
      return [
        { id: 'stem', label: 'Đề', doc: question.stem },
        ...question.options.map((doc, i) => ({
          id: `option.${i}`,
          label: `Phương án ${OPTION_LETTERS[i]}`,
          doc,
        })),
        solution,
      ];
    case 'tf':
      return [
        { id: 'lead', label: 'Đoạn dẫn', doc: question.lead },
        ...question.items.map((item, i) => ({
          id: `item.${i}`,
          label: `Ý ${ITEM_LETTERS[i]}`,
          doc: item.text,
        })),
        solution,
      ];
    case 'short':
      return [{ id: 'stem', label: 'Đề', doc: question.stem }, solution];
  }
}

export function answerDraftOf(question: Question): AnswerDraft {
  switch (question.kind) {
    case 'mcq':
      return { kind: 'mcq', answer: question.answer };
    case 'tf':
      return { kind: 'tf', answers: question.items.map((item) => item.answer) };
    case 'short':
      return { kind: 'short', answer: question.answer };
  }
}

/** Whether two answer drafts hold the same answers (the short answer as it would be stored). */
export function sameAnswers(a: AnswerDraft, b: AnswerDraft): boolean {
  if (a.kind === 'mcq' && b.kind === 'mcq') return a.answer === b.answer;
  if (a.kind === 'tf' && b.kind === 'tf') {
    return a.answers.length === b.answers.length && a.answers.every((x, i) => x === b.answers[i]);
  }
  if (a.kind === 'short' && b.kind === 'short') return a.answer.trim() === b.answer.trim();
  return false;
}

/** The edited question: edited documents where there are any, the answers from the draft. */
export function applyQuestionEdits(
  question: Question,
  docs: ReadonlyMap<string, RichDoc>,
  draft: AnswerDraft,
): Question {
  const doc = (id: string, old: RichDoc) => docs.get(id) ?? old;
  const solution = doc('solution', question.solution);
  switch (question.kind) {
    case 'mcq':
      return {
        kind: 'mcq',
        stem: doc('stem', question.stem),
        options: question.options.map((o, i) => doc(`option.${i}`, o)),
        answer: draft.kind === 'mcq' ? draft.answer : question.answer,
        solution,
      };
    case 'tf':
      return {
        kind: 'tf',
        lead: doc('lead', question.lead),
        items: question.items.map((item, i) => ({
          text: doc(`item.${i}`, item.text),
          answer: draft.kind === 'tf' ? (draft.answers[i] ?? null) : item.answer,
        })),
        solution,
      };
    case 'short':
      return {
        kind: 'short',
        stem: doc('stem', question.stem),
        answer: draft.kind === 'short' ? draft.answer.trim() : question.answer,
        solution,
      };
  }
}
