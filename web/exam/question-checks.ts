// Rules on finished questions: the short-answer form, the option layout for printing,
// completeness, and whether the paper can be exported.
import { isEmptyDoc, type RichDoc } from '../richdoc/model';
import type { Question, QuestionCard, QuestionSlot } from './question-records';
import { PART_ROMAN } from './question-slots';

export const SHORT_ANSWER_HINT = 'Đáp số chỉ gồm chữ số, dấu - và dấu phẩy, tối đa 4 ký tự.';

const SHORT_ANSWER = /^-?[0-9]+(?:,[0-9]+)?$/;

export function isValidShortAnswer(text: string): boolean {
  return text.length >= 1 && text.length <= 4 && SHORT_ANSWER.test(text);
}

/** Printed length of an option: formula commands count one, braces and scripts nothing. */
export function optionLength(doc: RichDoc): number {
  let length = 0;
  for (const block of doc.content) {
    if (block.type !== 'paragraph') continue;
    for (const inline of block.content ?? []) {
      if (inline.type === 'text') length += inline.text.length;
      else if (inline.type === 'inlineMath') {
        length += inline.attrs.latex.replace(/\\[A-Za-z]+/g, 'x').replace(/[{}^_\s]/g, '').length;
      }
    }
  }
  return length;
}

function isSingleLine(doc: RichDoc): boolean {
  if (doc.content.length > 1) return false;
  const block = doc.content[0];
  if (block === undefined) return true;
  return block.type === 'paragraph' && !(block.content ?? []).some((i) => i.type === 'hardBreak');
}

function hasFraction(doc: RichDoc): boolean {
  const texts: string[] = [];
  const walk = (blocks: RichDoc['content']) => {
    for (const block of blocks) {
      if (block.type === 'paragraph') {
        for (const inline of block.content ?? []) {
          if (inline.type === 'text') texts.push(inline.text);
          else if (inline.type === 'inlineMath') texts.push(inline.attrs.latex);
        }
      } else {
        for (const item of block.content) walk(item.content);
      }
    }
  };
  walk(doc.content);
  return texts.some((t) => t.includes('\\frac') || t.includes('\\dfrac'));
}

/** How many columns the four options of a multiple-choice question are printed in. */
export function optionColumns(options: readonly RichDoc[]): 4 | 2 | 1 {
  if (!options.every(isSingleLine)) return 1;
  const longest = Math.max(0, ...options.map(optionLength));
  if (longest <= 18 && !options.some(hasFraction)) return 4;
  return longest <= 40 ? 2 : 1;
}

/** A question that still lacks text or an answer. */
export function isQuestionIncomplete(question: Question): boolean {
  switch (question.kind) {
    case 'mcq':
      return (
        isEmptyDoc(question.stem) ||
        question.options.length !== 4 ||
        question.options.some(isEmptyDoc) ||
        question.answer === null
      );
    case 'tf':
      return (
        isEmptyDoc(question.lead) ||
        question.items.length !== 4 ||
        question.items.some((item) => isEmptyDoc(item.text) || item.answer === null)
      );
    case 'short':
      return isEmptyDoc(question.stem);
  }
}

function cardOf(cards: Readonly<Record<string, QuestionCard>>, key: string) {
  return Object.hasOwn(cards, key) ? cards[key] : undefined;
}

/** Null when the paper can be exported, otherwise why not; the first rule that applies wins. */
export function exportReadiness(
  slots: readonly QuestionSlot[],
  cards: Readonly<Record<string, QuestionCard>>,
  inFlight: number,
  openEditors: number,
): string | null {
  const waiting = slots.some((s) => {
    const card = cardOf(cards, s.key);
    return card === undefined || (card.content === null && card.failed !== true);
  });
  if (inFlight > 0 || waiting) return 'Chờ soạn xong các câu.';
  if (slots.some((s) => cardOf(cards, s.key)?.content == null)) {
    return 'Còn câu chưa soạn được — bấm Thử lại.';
  }
  if (openEditors > 0) return 'Bấm Xong để lưu câu đang sửa trước khi xuất.';
  const incomplete = slots.find((s) => isQuestionIncomplete(cardOf(cards, s.key)!.content!));
  if (incomplete) {
    return `Phần ${PART_ROMAN[incomplete.part]} câu ${incomplete.number} còn thiếu nội dung hoặc đáp án.`;
  }
  const badAnswer = slots.find((s) => {
    const q = cardOf(cards, s.key)!.content!;
    return q.kind === 'short' && !isValidShortAnswer(q.answer);
  });
  if (badAnswer) return `Đáp số Phần III câu ${badAnswer.number} chưa đúng dạng.`;
  return null;
}
