import { describe, expect, it } from 'vitest';
import type { LearningOutcome } from '../core/education';
import type { CognitiveLevel } from './levels';
import { emptyLessonCells, type LessonCells, type MatrixLesson, type PartCells } from './matrix';
import { buildSlots, questionRequest } from './question-slots';
import { reconcileQuestions } from './question-storage';

const outcome = (code: string, cognitiveLevel: CognitiveLevel): LearningOutcome => ({
  code,
  text: `YCCĐ ${code}`,
  cognitiveLevel,
});
const OUTCOMES = [outcome('X', 'biet'), outcome('Y', 'biet'), outcome('Z', 'hieu')];

function lesson(id: string, yccdCodes: string[] = ['X', 'Y', 'Z']): MatrixLesson {
  return {
    id,
    title: `Bài ${id}`,
    periods: 2,
    chapterId: 'C',
    chapterTitle: 'Chương',
    yccdCodes,
    levels: ['biet', 'hieu'],
  };
}

function cellsOf(p: Partial<Record<'p1' | 'p2' | 'p3', [number, number, number]>>): PartCells {
  const c = emptyLessonCells();
  for (const [part, [biet, hieu, van_dung]] of Object.entries(p)) {
    c[part as 'p1'] = { biet, hieu, van_dung };
  }
  return c;
}

describe('buildSlots', () => {
  it('keys part I and III slots by lesson, level and position, numbering across lessons', () => {
    const cells: LessonCells = {
      A: cellsOf({ p1: [2, 0, 1], p3: [0, 1, 0] }),
      B: cellsOf({ p1: [0, 2, 0] }),
    };
    const slots = buildSlots([lesson('A'), lesson('B')], cells, OUTCOMES);
    expect(slots.map((s) => [s.key, s.number, s.levels, s.yccdCodes])).toEqual([
      ['p1·A·biet·1', 1, ['biet'], ['X']],
      ['p1·A·biet·2', 2, ['biet'], ['Y']],
      ['p1·A·van_dung·1', 3, ['van_dung'], ['']],
      ['p1·B·hieu·1', 4, ['hieu'], ['Z']],
      ['p1·B·hieu·2', 5, ['hieu'], ['Z']],
      ['p3·A·hieu·1', 1, ['hieu'], ['Z']],
    ]);
    expect(slots[0]).toMatchObject({ part: 'p1', lessonId: 'A', lessonTitle: 'Bài A' });
  });

  it('cuts part II items into groups of four named by their level letters', () => {
    const slots = buildSlots([lesson('A')], { A: cellsOf({ p2: [2, 1, 1] }) }, OUTCOMES);
    expect(slots).toEqual([
      {
        part: 'p2',
        lessonId: 'A',
        lessonTitle: 'Bài A',
        key: 'p2·A·1·BBHV',
        levels: ['biet', 'biet', 'hieu', 'van_dung'],
        yccdCodes: ['X', 'Y', 'Z', ''],
        number: 1,
      },
    ]);
    const request = questionRequest(slots[0], OUTCOMES, {
      examType: 'giua-ky-1',
      duration: 90,
      grade: 12,
      bookSeries: 'KNTT',
      subject: 'Toan',
    });
    expect(request).toEqual({
      slot: slots[0],
      yccd: [OUTCOMES[0], OUTCOMES[1], OUTCOMES[2]],
      subject: 'Toan',
      grade: 12,
    });
  });

  it('drops a last group of fewer than four items', () => {
    const slots = buildSlots([lesson('A')], { A: cellsOf({ p2: [6, 0, 0] }) }, OUTCOMES);
    expect(slots.map((s) => s.key)).toEqual(['p2·A·1·BBBB']);
  });

  it('renames a later group when the items before it change, so its card goes', () => {
    const before = buildSlots([lesson('A')], { A: cellsOf({ p2: [4, 4, 0] }) }, OUTCOMES);
    expect(before.map((s) => s.key)).toEqual(['p2·A·1·BBBB', 'p2·A·2·HHHH']);
    const after = buildSlots([lesson('A')], { A: cellsOf({ p2: [8, 4, 0] }) }, OUTCOMES);
    expect(after.map((s) => s.key)).toEqual(['p2·A·1·BBBB', 'p2·A·2·BBBB', 'p2·A·3·HHHH']);
    const card = { variant: 0, edited: false, content: null };
    const { kept, removed } = reconcileQuestions(after, {
      'p2·A·1·BBBB': card,
      'p2·A·2·HHHH': card,
    });
    expect(Object.keys(kept)).toEqual(['p2·A·1·BBBB']);
    expect(removed).toEqual(['p2·A·2·HHHH']);
  });

  it('orders all part I, then II, then III slots, restarting numbers per part; skips lessons without cells', () => {
    const cells: LessonCells = {
      A: cellsOf({ p1: [1, 0, 0], p2: [4, 0, 0], p3: [1, 0, 0] }),
      B: cellsOf({ p1: [1, 0, 0], p2: [0, 4, 0] }),
    };
    const slots = buildSlots([lesson('A'), lesson('B'), lesson('C')], cells, OUTCOMES);
    expect(slots.map((s) => `${s.part}#${s.number}`)).toEqual([
      'p1#1',
      'p1#2',
      'p2#1',
      'p2#2',
      'p3#1',
    ]);
  });

  it('leaves out empty and unknown codes in the request, and repeats a code used twice', () => {
    const l = lesson('A', ['X', 'GONE']);
    const slots = buildSlots([l], { A: cellsOf({ p2: [4, 0, 0] }) }, OUTCOMES);
    expect(slots[0].yccdCodes).toEqual(['X', 'X', 'X', 'X']);
    const setup = { examType: 'x', duration: 45, grade: null, bookSeries: '', subject: 'Toan' };
    expect(questionRequest(slots[0], OUTCOMES, setup).yccd).toHaveLength(4);
    const odd = { ...slots[0], yccdCodes: ['', 'GONE', 'Z', ''] };
    expect(questionRequest(odd, OUTCOMES, setup).yccd).toEqual([OUTCOMES[2]]);
  });
});
