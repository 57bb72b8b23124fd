// The question slots a confirmed matrix yields, their keys and numbers, and the request the
// question generator receives for one of them.
import type { LearningOutcome } from '../core/education';
import { LEVELS, PARTS, type CognitiveLevel, type ExamPart } from './levels';
import type { LessonCells, MatrixLesson } from './matrix';
import type { ExamQuestionRequest, QuestionSlot } from './question-records';
import type { ExamSetup } from './structure';

export const OPTION_LETTERS: readonly string[] = Object.freeze(['A', 'B', 'C', 'D']);
export const ITEM_LETTERS: readonly string[] = Object.freeze(['a', 'b', 'c', 'd']);

export const PART_ROMAN: Readonly<Record<ExamPart, string>> = Object.freeze({
  p1: 'I',
  p2: 'II',
  p3: 'III',
});

export const PART_TITLES: Readonly<Record<ExamPart, string>> = Object.freeze({
  p1: 'Phần I – Nhiều lựa chọn',
  p2: 'Phần II – Đúng/Sai',
  p3: 'Phần III – Trả lời ngắn',
});

export const LEVEL_LETTERS: Readonly<Record<CognitiveLevel, string>> = Object.freeze({
  biet: 'B',
  hieu: 'H',
  van_dung: 'V',
});

/** Separates the pieces of a slot key. */
export const KEY_SEPARATOR = '·';

/**
 * One slot per question of the matrix: all of part I, then II, then III, lesson by lesson.
 * A key names the lesson, part and position within that lesson's cell, so a card keeps its
 * slot as long as that position still exists, whatever changes elsewhere.
 */
export function buildSlots(
  lessons: readonly MatrixLesson[],
  cells: LessonCells,
  outcomes: readonly LearningOutcome[],
): QuestionSlot[] {
  const levelOf = new Map(outcomes.map((o) => [o.code, o.cognitiveLevel]));
  const slots: QuestionSlot[] = [];
  const S = KEY_SEPARATOR;

  for (const part of PARTS) {
    let number = 0;
    for (const lesson of lessons) {
      const record = Object.hasOwn(cells, lesson.id) ? cells[lesson.id]?.[part] : undefined;
      if (!record) continue;

      // The codes of each level are used in turn.
      const counters: Record<CognitiveLevel, number> = { biet: 0, hieu: 0, van_dung: 0 };
      const pick = (level: CognitiveLevel): string => {
        const codes = lesson.yccdCodes.filter((c) => levelOf.get(c) === level);
        const code = codes.length > 0 ? codes[counters[level] % codes.length] : '';
        counters[level] += 1;
        return code;
      };
      const base = { part, lessonId: lesson.id, lessonTitle: lesson.title };

      if (part !== 'p2') {
        for (const level of LEVELS) {
          for (let i = 1; i <= record[level]; i++) {
            slots.push({
              ...base,
              key: [part, lesson.id, level, i].join(S),
              levels: [level],
              yccdCodes: [pick(level)],
              number: (number += 1),
            });
          }
        }
        continue;
      }

      const items = LEVELS.flatMap((level) =>
        Array.from({ length: Math.max(0, record[level]) }, () => level),
      );
      for (let g = 1; g * 4 <= items.length; g++) {
        const levels = items.slice((g - 1) * 4, g * 4);
        slots.push({
          ...base,
          key: [part, lesson.id, g, levels.map((l) => LEVEL_LETTERS[l]).join('')].join(S),
          levels,
          yccdCodes: levels.map(pick),
          number: (number += 1),
        });
      }
    }
  }
  return slots;
}

/** The generator's request for a slot, without the exam session and the request id. */
export function questionRequest(
  slot: QuestionSlot,
  outcomes: readonly LearningOutcome[],
  setup: ExamSetup,
): Pick<ExamQuestionRequest, 'slot' | 'yccd' | 'subject' | 'grade'> {
  const byCode = new Map(outcomes.map((o) => [o.code, o]));
  return {
    slot,
    yccd: slot.yccdCodes
      .map((code) => (code === '' ? undefined : byCode.get(code)))
      .filter((o): o is LearningOutcome => o !== undefined),
    subject: setup.subject,
    grade: setup.grade,
  };
}
