import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { outcomesFor } from '../core/education';
import { LEVELS, PART_MAX_QUESTIONS, PARTS, type CognitiveLevel } from './levels';
import {
  apportion,
  autoAllocate,
  emptyLessonCells,
  evaluateMatrix,
  lessonsForSetup,
  matrixSummary,
  pruneCells,
  specRows,
  splitOutcomeText,
  type LessonCells,
  type MatrixLesson,
} from './matrix';
import {
  DEFAULT_RATIO,
  DEFAULT_STRUCTURE,
  expectedUnits,
  formatDecimal,
  validateStructure,
  type ExamStructure,
  type LevelCounts,
} from './structure';

function lesson(id: string, periods: number, levels: CognitiveLevel[]): MatrixLesson {
  return {
    id,
    title: `Bài ${id}`,
    periods,
    chapterId: 'C1',
    chapterTitle: 'Chương I',
    yccdCodes: [],
    levels,
  };
}

/** A part's counts per level, written (Biết, Hiểu, Vận dụng). */
const row = (c: LevelCounts) => [c.biet, c.hieu, c.van_dung];

describe('apportion', () => {
  it.each<[number, number[], number[]]>([
    [12, [40, 30, 30], [5, 4, 3]],
    [4, [40, 30, 30], [2, 1, 1]],
    [6, [40, 30, 30], [2, 2, 2]],
    [5, [1, 1], [3, 2]],
    [3, [0, 0, 0], [1, 1, 1]],
    [4, [3, 2, 2, 3, 2], [1, 1, 1, 1, 0]],
    [0, [1, 2], [0, 0]],
    [7, [], []],
    [10, [1], [10]],
    // A quota a hair below an integer counts as that integer.
    [3, [0.1, 0.2, 0.7], [0, 1, 2]],
    [2, [-1, 0], [1, 1]],
  ])('%d over %j gives %j', (total, weights, result) => {
    expect(apportion(total, weights)).toEqual(result);
  });

  it('always adds up to a non-negative whole total', () => {
    fc.assert(
      fc.property(
        fc.nat(200),
        fc.array(fc.nat(1000), { minLength: 1, maxLength: 12 }),
        (total, weights) => {
          const result = apportion(total, weights);
          expect(result).toHaveLength(weights.length);
          expect(result.reduce((a, b) => a + b, 0)).toBe(total);
          expect(result.every((n) => Number.isInteger(n) && n >= 0)).toBe(true);
        },
      ),
    );
  });
});

describe('the worked allocation: five lessons, default structure and ratio', () => {
  // Periods 3, 2, 2, 3, 2; open levels {Biết, Hiểu}, {Hiểu}, {Biết}, {Vận dụng}, {Vận dụng}:
  // the first chapter of the KNTT series for Toán 12 has exactly these lessons.
  const lessons = lessonsForSetup({
    examType: 'giua-ky-1',
    duration: 90,
    grade: 12,
    bookSeries: 'KNTT',
    subject: 'Toan',
  }).filter((l) => l.chapterId === 'KNTT-T12-C1');

  it('reads the five lessons from the catalogue', () => {
    expect(lessons.map((l) => [l.periods, l.levels])).toEqual([
      [3, ['biet', 'hieu']],
      [2, ['hieu']],
      [2, ['biet']],
      [3, ['van_dung']],
      [2, ['van_dung']],
    ]);
  });

  const cells = autoAllocate(lessons, DEFAULT_STRUCTURE, DEFAULT_RATIO);
  const ids = lessons.map((l) => l.id);

  it.each([
    [
      'p1',
      [
        [3, 2, 0],
        [0, 2, 0],
        [2, 0, 0],
        [0, 0, 2],
        [0, 0, 1],
      ],
    ],
    [
      'p2',
      [
        [2, 2, 0],
        [0, 4, 0],
        [4, 0, 0],
        [0, 0, 4],
        [0, 0, 0],
      ],
    ],
    [
      'p3',
      [
        [1, 1, 0],
        [0, 1, 0],
        [1, 0, 0],
        [0, 0, 1],
        [0, 0, 1],
      ],
    ],
  ] as const)('fills %s cell by cell', (part, expected) => {
    expect(ids.map((id) => row(cells[id][part]))).toEqual(expected);
  });

  it('evaluates to the expected totals, points and shares with no error or warning', () => {
    const ev = evaluateMatrix(lessons, DEFAULT_STRUCTURE, DEFAULT_RATIO, cells);
    expect(ev.totals).toEqual({ p1: 12, p2: 16, p3: 6 });
    expect(ev.expected).toEqual({ p1: 12, p2: 16, p3: 6 });
    expect(formatDecimal(ev.totalPoints, 2)).toBe('10,00');
    expect(ids.map((id) => formatDecimal(ev.lessonPoints[id], 2))).toEqual([
      '3,25',
      '2,00',
      '2,00',
      '2,00',
      '0,75',
    ]);
    expect(ev.shares).toEqual({ biet: 37.5, hieu: 35, van_dung: 27.5 });
    expect(ev.errors).toEqual([]);
    expect(ev.warnings).toEqual([]);
    expect(matrixSummary(ev)).toBe(
      'Phần I 12/12 câu · Phần II 16/16 ý · Phần III 6/6 câu · Tổng 10,00/10 · Biết 37,5% · Hiểu 35,0% · Vận dụng 27,5%',
    );
  });
});

describe('autoAllocate', () => {
  it('puts everything on Biết when it is the only open level, and the evaluation warns', () => {
    const only = [lesson('a', 2, ['biet'])];
    const cells = autoAllocate(only, DEFAULT_STRUCTURE, DEFAULT_RATIO);
    expect([row(cells.a.p1), row(cells.a.p2), row(cells.a.p3)]).toEqual([
      [12, 0, 0],
      [16, 0, 0],
      [6, 0, 0],
    ]);
    const ev = evaluateMatrix(only, DEFAULT_STRUCTURE, DEFAULT_RATIO, cells);
    expect(ev.errors).toEqual([]);
    expect(ev.warnings).toEqual([
      'Tỉ lệ Biết 100,0% (mục tiêu 40%)',
      'Tỉ lệ Hiểu 0,0% (mục tiêu 30%)',
      'Tỉ lệ Vận dụng 0,0% (mục tiêu 30%)',
    ]);
  });

  it('leaves lessons without open levels at zero, and everything at zero when none has one', () => {
    const mixed = [lesson('x', 5, []), lesson('y', 1, ['hieu'])];
    const cells = autoAllocate(mixed, DEFAULT_STRUCTURE, DEFAULT_RATIO);
    expect(cells.x).toEqual(emptyLessonCells());
    expect(row(cells.y.p1)).toEqual([0, 12, 0]);

    const none = autoAllocate(
      [lesson('x', 5, []), lesson('z', 2, [])],
      DEFAULT_STRUCTURE,
      DEFAULT_RATIO,
    );
    expect(none).toEqual({ x: emptyLessonCells(), z: emptyLessonCells() });
  });
});

describe('evaluateMatrix', () => {
  const two = [lesson('a', 1, ['biet', 'hieu', 'van_dung']), lesson('b', 1, ['biet'])];

  it('with no lesson reports only the empty scope', () => {
    const ev = evaluateMatrix([], DEFAULT_STRUCTURE, DEFAULT_RATIO, {});
    expect(ev.errors).toEqual(['Chọn ít nhất một bài trong phạm vi kiểm tra.']);
    expect(ev.warnings).toEqual([]);
  });

  it('reports part totals and a lesson whose part II items are not whole questions', () => {
    const cells: LessonCells = {
      a: { ...emptyLessonCells(), p1: { biet: 10, hieu: 0, van_dung: 0 } },
      b: { ...emptyLessonCells(), p2: { biet: 6, hieu: 0, van_dung: 0 } },
    };
    const ev = evaluateMatrix(two, DEFAULT_STRUCTURE, DEFAULT_RATIO, cells);
    expect(ev.errors).toEqual([
      'Phần I: 10/12 câu.',
      'Phần II: 6/16 ý.',
      'Phần III: 0/6 câu.',
      'Bài b: Phần II có 6 ý — cần bội của 4.',
    ]);
    expect(ev.warnings).toEqual([]);
  });

  it('reports 6 items in a lesson even when the part II total matches, and then warns nothing', () => {
    const cells = autoAllocate(two, DEFAULT_STRUCTURE, DEFAULT_RATIO);
    cells.a.p2 = { biet: 6, hieu: 0, van_dung: 0 };
    cells.b.p2 = { biet: 10, hieu: 0, van_dung: 0 };
    const ev = evaluateMatrix(two, DEFAULT_STRUCTURE, DEFAULT_RATIO, cells);
    expect(ev.totals.p2).toBe(16);
    expect(ev.errors).toEqual([
      'Bài a: Phần II có 6 ý — cần bội của 4.',
      'Bài b: Phần II có 10 ý — cần bội của 4.',
    ]);
    expect(ev.warnings).toEqual([]);
  });

  it('counts a lesson without cells as zero, and warns only beyond 5 points off target', () => {
    const single = [lesson('a', 1, ['biet', 'hieu', 'van_dung'])];
    const at = (biet: number, hieu: number, van_dung: number): LessonCells => ({
      a: {
        p1: { biet, hieu, van_dung },
        p2: { biet: 0, hieu: 0, van_dung: 0 },
        p3: { biet: 0, hieu: 0, van_dung: 0 },
      },
    });
    const allP1: ExamStructure = {
      p1: { questions: 20, points: 10 },
      p2: { questions: 0, points: 0 },
      p3: { questions: 0, points: 0 },
    };
    // 7 of 20 at 0,5 each: 35 % against 40 % is exactly 5 away, no warning.
    expect(evaluateMatrix(single, allP1, DEFAULT_RATIO, at(7, 7, 6)).warnings).toEqual([]);
    expect(evaluateMatrix(single, allP1, DEFAULT_RATIO, at(6, 8, 6)).warnings).toEqual([
      'Tỉ lệ Biết 30,0% (mục tiêu 40%)',
      'Tỉ lệ Hiểu 40,0% (mục tiêu 30%)',
    ]);
    expect(evaluateMatrix(single, allP1, DEFAULT_RATIO, {}).errors).toEqual(['Phần I: 0/20 câu.']);
  });
});

describe('the rest of the matrix model', () => {
  it('has no lessons without a grade or a known book series', () => {
    const setup = { examType: 'giua-ky-1', duration: 90, subject: 'Toan' };
    expect(lessonsForSetup({ ...setup, grade: null, bookSeries: 'KNTT' })).toEqual([]);
    expect(lessonsForSetup({ ...setup, grade: 12, bookSeries: 'XYZ' })).toEqual([]);
    expect(lessonsForSetup({ ...setup, grade: 11, bookSeries: 'KNTT' })).toEqual([]);
    expect(lessonsForSetup({ ...setup, grade: 12, bookSeries: 'CD' })).toHaveLength(9);
  });

  it('prunes the cells of lessons no longer there and says so', () => {
    const cells = { a: emptyLessonCells(), gone: emptyLessonCells() };
    expect(pruneCells(cells, [lesson('a', 1, [])])).toEqual({
      cells: { a: emptyLessonCells() },
      dropped: true,
    });
    expect(pruneCells({ a: emptyLessonCells() }, [lesson('a', 1, [])]).dropped).toBe(false);
  });

  it('gives a đặc tả row per lesson and level with questions, with the outcomes of that level', () => {
    const outcomes = outcomesFor({ subject: 'Toan', grade: 12 });
    const l = {
      ...lesson('L', 3, ['biet', 'hieu']),
      yccdCodes: ['TOAN12_GT_C1_01', 'MISSING', 'TOAN12_GT_C1_02'],
    };
    const cells: LessonCells = {
      L: {
        p1: { biet: 2, hieu: 0, van_dung: 0 },
        p2: { biet: 0, hieu: 4, van_dung: 0 },
        p3: { biet: 1, hieu: 0, van_dung: 0 },
      },
    };
    const rows = specRows([l], cells, outcomes);
    expect(rows.map((r) => [r.level, r.p1, r.p2, r.p3, r.yccd.map((o) => o.code)])).toEqual([
      ['biet', 2, 0, 1, ['TOAN12_GT_C1_01']],
      ['hieu', 0, 4, 0, ['TOAN12_GT_C1_02']],
    ]);
    expect(rows[0]).toMatchObject({
      lessonId: 'L',
      lessonTitle: 'Bài L',
      chapterTitle: 'Chương I',
    });
  });

  it.each([
    ['Nhận biết được vectơ.', 'Nhận biết được', ' vectơ.'],
    ['Khảo sát đồ thị.', '', 'Khảo sát đồ thị.'],
    ['Tính được a, được b.', 'Tính được', ' a, được b.'],
  ])('splits %j at its first "được"', (text, strong, rest) => {
    expect(splitOutcomeText(text)).toEqual({ strong, rest });
  });
});

describe('allocation over random valid inputs', () => {
  const levelSet = fc.subarray([...LEVELS] as CognitiveLevel[]);
  const lessonsArb = fc.array(fc.tuple(fc.integer({ min: 1, max: 6 }), levelSet), {
    minLength: 1,
    maxLength: 10,
  });
  const ratioArb = fc
    .tuple(fc.integer({ min: 0, max: 100 }), fc.integer({ min: 0, max: 100 }))
    .map(([a, b]) => {
      const [lo, hi] = a <= b ? [a, b] : [b, a];
      return { biet: lo, hieu: hi - lo, van_dung: 100 - hi };
    });
  // Points counted in twentieths: two parts get a random whole number of twentieths per
  // question, the third takes what is left of the 200 with a question count that divides it.
  const structureArb = fc
    .record({
      q: fc.tuple(
        fc.integer({ min: 0, max: PART_MAX_QUESTIONS.p1 }),
        fc.integer({ min: 0, max: PART_MAX_QUESTIONS.p2 }),
        fc.integer({ min: 0, max: PART_MAX_QUESTIONS.p3 }),
      ),
      each: fc.tuple(fc.integer({ min: 1, max: 5 }), fc.integer({ min: 1, max: 5 })),
      last: fc.constantFrom(0, 1, 2),
      pick: fc.nat(),
    })
    .map(({ q, each, last, pick }): ExamStructure | null => {
      const max = [PART_MAX_QUESTIONS.p1, PART_MAX_QUESTIONS.p2, PART_MAX_QUESTIONS.p3];
      const questions = [...q];
      const twentieths = [0, 0, 0];
      [0, 1, 2]
        .filter((i) => i !== last)
        .forEach((i, k) => (twentieths[i] = questions[i] * each[k]));
      const left = 200 - twentieths.reduce((a, b) => a + b, 0);
      if (left <= 0) return null;
      const divisors = Array.from({ length: max[last] }, (_, i) => i + 1).filter(
        (d) => left % d === 0,
      );
      questions[last] = divisors[pick % divisors.length];
      twentieths[last] = left;
      const part = (i: number) => ({ questions: questions[i], points: twentieths[i] / 20 });
      return { p1: part(0), p2: part(1), p3: part(2) };
    });

  it('never counts on a closed level, gives whole true/false questions, and sums exactly', () => {
    fc.assert(
      fc.property(lessonsArb, structureArb, ratioArb, (rows, structure, ratio) => {
        fc.pre(structure !== null && validateStructure(structure, ratio).ok);
        const s = structure!;
        const lessons = rows.map(([periods, levels], i) => lesson(`L${i}`, periods, levels));
        const cells = autoAllocate(lessons, s, ratio);
        expect(Object.keys(cells).sort()).toEqual(lessons.map((l) => l.id).sort());
        const eligible = lessons.some((l) => l.levels.length > 0);
        for (const l of lessons) {
          for (const part of PARTS) {
            for (const level of LEVELS) {
              const n = cells[l.id][part][level];
              expect(Number.isInteger(n) && n >= 0).toBe(true);
              if (!l.levels.includes(level)) expect(n).toBe(0);
            }
          }
          const items = LEVELS.reduce((a, lv) => a + cells[l.id].p2[lv], 0);
          expect(items % 4).toBe(0);
        }
        const ev = evaluateMatrix(lessons, s, ratio, cells);
        if (eligible) {
          for (const part of PARTS) expect(ev.totals[part]).toBe(expectedUnits(s, part));
          expect(ev.totalPoints).toBeCloseTo(10, 9);
          expect(ev.errors).toEqual([]);
        } else {
          expect(ev.totalPoints).toBe(0);
        }
      }),
      { numRuns: 500 },
    );
  });
});
