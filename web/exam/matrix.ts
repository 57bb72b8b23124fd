// The matrix: the lessons it is built over, the cells per lesson, part and level, the
// automatic allocation and the evaluation with its footer texts, and the rows of the
// đặc tả table. Pure functions only.
import {
  chaptersFor,
  isBookSeries,
  outcomesFor,
  type CatalogueChapter,
  type LearningOutcome,
} from '../core/education';
import { LEVEL_LABELS, LEVELS, PART_LABELS, PARTS, unitWord } from './levels';
import type { CognitiveLevel, ExamPart } from './levels';
import {
  expectedUnits,
  formatDecimal,
  LEVEL_FALLBACK,
  pointsPerUnit,
  type ExamSetup,
  type ExamStructure,
  type LevelCounts,
} from './structure';

export interface MatrixLesson {
  id: string;
  title: string;
  periods: number;
  chapterId: string;
  chapterTitle: string;
  /** The lesson's outcome codes in catalogue order. */
  yccdCodes: string[];
  /** Levels at which the lesson has at least one outcome, in level order. */
  levels: CognitiveLevel[];
}

/** Per part, the count of questions (items for p2) at each level. */
export type PartCells = Record<ExamPart, LevelCounts>;

/** Lesson id → its cells. */
export type LessonCells = Record<string, PartCells>;

export function emptyLessonCells(): PartCells {
  return {
    p1: { biet: 0, hieu: 0, van_dung: 0 },
    p2: { biet: 0, hieu: 0, van_dung: 0 },
    p3: { biet: 0, hieu: 0, van_dung: 0 },
  };
}

export interface MatrixEvaluation {
  totals: Record<ExamPart, number>;
  expected: Record<ExamPart, number>;
  totalPoints: number;
  lessonPoints: Record<string, number>;
  /** Percent of the 10 points, one decimal. */
  shares: LevelCounts;
  errors: string[];
  warnings: string[];
}

export interface SpecRow {
  lessonId: string;
  lessonTitle: string;
  chapterTitle: string;
  level: CognitiveLevel;
  p1: number;
  /** Items. */
  p2: number;
  p3: number;
  yccd: LearningOutcome[];
}

/**
 * Largest-remainder apportionment of a whole total over weights. A quota a hair below an
 * integer counts as that integer; equal remainders go to the lower index first.
 */
export function apportion(total: number, weights: readonly number[]): number[] {
  if (weights.length === 0) return [];
  let w = weights;
  let sum = w.reduce((a, b) => a + b, 0);
  if (!(sum > 0)) {
    w = weights.map(() => 1);
    sum = w.length;
  }
  const quotas = w.map((x) => (total * x) / sum);
  const result = quotas.map((q) => Math.floor(q + 1e-9));
  let remainder = total - result.reduce((a, b) => a + b, 0);
  const order = quotas
    .map((q, i) => ({ i, frac: q - result[i] }))
    .sort((a, b) => b.frac - a.frac || a.i - b.i);
  for (const { i } of order) {
    if (remainder <= 0) break;
    result[i] += 1;
    remainder -= 1;
  }
  return result;
}

export function buildMatrixLessons(
  chapters: readonly CatalogueChapter[],
  outcomes: readonly LearningOutcome[],
): MatrixLesson[] {
  const levelOf = new Map(outcomes.map((o) => [o.code, o.cognitiveLevel]));
  return chapters.flatMap((chapter) =>
    chapter.lessons.map((lesson) => ({
      id: lesson.id,
      title: lesson.title,
      periods: lesson.periods,
      chapterId: chapter.id,
      chapterTitle: chapter.title,
      yccdCodes: [...lesson.yccdCodes],
      levels: LEVELS.filter((l) => lesson.yccdCodes.some((code) => levelOf.get(code) === l)),
    })),
  );
}

/** The lessons of the setup's subject, grade and series; empty without catalogue data. */
export function lessonsForSetup(setup: ExamSetup): MatrixLesson[] {
  if (setup.grade === null || !isBookSeries(setup.bookSeries)) return [];
  const { subject, grade, bookSeries } = setup;
  return buildMatrixLessons(
    chaptersFor({ subject, grade, bookSeries }),
    outcomesFor({ subject, grade }),
  );
}

/** Keeps the cells of the given lessons only. */
export function pruneCells(
  cells: LessonCells,
  lessons: readonly MatrixLesson[],
): { cells: LessonCells; dropped: boolean } {
  const ids = new Set(lessons.map((l) => l.id));
  const kept: LessonCells = {};
  let dropped = false;
  for (const [id, record] of Object.entries(cells)) {
    if (ids.has(id)) kept[id] = record;
    else dropped = true;
  }
  return { cells: kept, dropped };
}

/**
 * Spreads each part's questions over the lessons: by the level ratio, then by periods.
 * Never puts a count on a level a lesson has no outcome at, and gives every lesson whole
 * true/false questions (multiples of 4 items). For a structure and ratio that validate.
 */
export function autoAllocate(
  lessons: readonly MatrixLesson[],
  structure: ExamStructure,
  ratio: LevelCounts,
): LessonCells {
  const result: LessonCells = {};
  for (const lesson of lessons) result[lesson.id] = emptyLessonCells();
  const eligible = lessons.filter((l) => l.levels.length > 0);
  if (eligible.length === 0) return result;
  const weights = LEVELS.map((l) => ratio[l]);

  for (const part of ['p1', 'p3'] as const) {
    const questions = structure[part].questions;
    if (!(questions > 0)) continue;
    const shares = apportion(questions, weights);
    const usable = LEVELS.filter((l) => eligible.some((lesson) => lesson.levels.includes(l)));
    const perLevel: LevelCounts = { biet: 0, hieu: 0, van_dung: 0 };
    let orphaned = 0;
    LEVELS.forEach((l, i) => {
      if (usable.includes(l)) perLevel[l] = shares[i];
      else orphaned += shares[i];
    });
    if (orphaned > 0) {
      const extra = apportion(
        orphaned,
        usable.map((l) => ratio[l]),
      );
      usable.forEach((l, i) => (perLevel[l] += extra[i]));
    }
    for (const level of usable) {
      const open = eligible.filter((lesson) => lesson.levels.includes(level));
      const split = apportion(
        perLevel[level],
        open.map((lesson) => lesson.periods),
      );
      open.forEach((lesson, i) => (result[lesson.id][part][level] = split[i]));
    }
  }

  const tfQuestions = structure.p2.questions;
  if (tfQuestions > 0) {
    const mix = apportion(4, weights);
    const perLesson = apportion(
      tfQuestions,
      eligible.map((lesson) => lesson.periods),
    );
    eligible.forEach((lesson, i) => {
      const k = perLesson[i];
      if (k <= 0) return;
      LEVELS.forEach((level, j) => {
        if (mix[j] === 0) return;
        const target = lesson.levels.includes(level)
          ? level
          : LEVEL_FALLBACK[level].find((f) => lesson.levels.includes(f));
        // An eligible lesson has an open level, so the fallback always finds one.
        if (target !== undefined) result[lesson.id].p2[target] += k * mix[j];
      });
    });
  }
  return result;
}

function sumLevels(counts: LevelCounts | undefined): number {
  return counts ? counts.biet + counts.hieu + counts.van_dung : 0;
}

/** Totals, points, shares, errors and warnings of a matrix over a structure that validates. */
export function evaluateMatrix(
  lessons: readonly MatrixLesson[],
  structure: ExamStructure,
  ratio: LevelCounts,
  cells: LessonCells,
): MatrixEvaluation {
  const totals: Record<ExamPart, number> = { p1: 0, p2: 0, p3: 0 };
  const expected: Record<ExamPart, number> = {
    p1: expectedUnits(structure, 'p1'),
    p2: expectedUnits(structure, 'p2'),
    p3: expectedUnits(structure, 'p3'),
  };
  const levelPoints: LevelCounts = { biet: 0, hieu: 0, van_dung: 0 };
  const lessonPoints: Record<string, number> = {};
  const unitPoints = {
    p1: pointsPerUnit(structure, 'p1'),
    p2: pointsPerUnit(structure, 'p2'),
    p3: pointsPerUnit(structure, 'p3'),
  };

  for (const lesson of lessons) {
    const record = Object.hasOwn(cells, lesson.id) ? cells[lesson.id] : undefined;
    let points = 0;
    for (const part of PARTS) {
      for (const level of LEVELS) {
        const count = record?.[part]?.[level] ?? 0;
        totals[part] += count;
        levelPoints[level] += count * unitPoints[part];
        points += count * unitPoints[part];
      }
    }
    lessonPoints[lesson.id] = points;
  }

  const totalPoints = levelPoints.biet + levelPoints.hieu + levelPoints.van_dung;
  const share = (l: CognitiveLevel) => Math.round((levelPoints[l] / 10) * 1000) / 10;
  const shares: LevelCounts = {
    biet: share('biet'),
    hieu: share('hieu'),
    van_dung: share('van_dung'),
  };

  const errors: string[] = [];
  if (lessons.length === 0) {
    errors.push('Chọn ít nhất một bài trong phạm vi kiểm tra.');
  } else {
    for (const part of PARTS) {
      if (totals[part] !== expected[part]) {
        errors.push(`${PART_LABELS[part]}: ${totals[part]}/${expected[part]} ${unitWord(part)}.`);
      }
    }
    for (const lesson of lessons) {
      const record = Object.hasOwn(cells, lesson.id) ? cells[lesson.id] : undefined;
      const items = sumLevels(record?.p2);
      if (items % 4 !== 0) {
        errors.push(`${lesson.title}: Phần II có ${items} ý — cần bội của 4.`);
      }
    }
  }

  const warnings: string[] = [];
  if (errors.length === 0) {
    for (const level of LEVELS) {
      if (Math.abs(shares[level] - ratio[level]) > 5.000000001) {
        warnings.push(
          `Tỉ lệ ${LEVEL_LABELS[level]} ${formatDecimal(shares[level], 1)}% (mục tiêu ${ratio[level]}%)`,
        );
      }
    }
  }

  return { totals, expected, totalPoints, lessonPoints, shares, errors, warnings };
}

/**
 * The status line under the matrix, e.g. "Phần I 12/12 câu · Phần II 16/16 ý · Phần III
 * 6/6 câu · Tổng 10,00/10 · Biết 37,5% · Hiểu 35,0% · Vận dụng 27,5%".
 */
export function matrixSummary(evaluation: MatrixEvaluation): string {
  return [
    ...PARTS.map(
      (p) => `${PART_LABELS[p]} ${evaluation.totals[p]}/${evaluation.expected[p]} ${unitWord(p)}`,
    ),
    `Tổng ${formatDecimal(evaluation.totalPoints, 2)}/10`,
    ...LEVELS.map((l) => `${LEVEL_LABELS[l]} ${formatDecimal(evaluation.shares[l], 1)}%`),
  ].join(' · ');
}

/** One row per lesson and level that has at least one question or item. */
export function specRows(
  lessons: readonly MatrixLesson[],
  cells: LessonCells,
  outcomes: readonly LearningOutcome[],
): SpecRow[] {
  const byCode = new Map(outcomes.map((o) => [o.code, o]));
  const rows: SpecRow[] = [];
  for (const lesson of lessons) {
    const record = Object.hasOwn(cells, lesson.id) ? cells[lesson.id] : undefined;
    for (const level of LEVELS) {
      const p1 = record?.p1?.[level] ?? 0;
      const p2 = record?.p2?.[level] ?? 0;
      const p3 = record?.p3?.[level] ?? 0;
      if (p1 + p2 + p3 <= 0) continue;
      const yccd = lesson.yccdCodes
        .map((code) => byCode.get(code))
        .filter((o): o is LearningOutcome => o !== undefined && o.cognitiveLevel === level);
      rows.push({
        lessonId: lesson.id,
        lessonTitle: lesson.title,
        chapterTitle: lesson.chapterTitle,
        level,
        p1,
        p2,
        p3,
        yccd,
      });
    }
  }
  return rows;
}

/** Splits an outcome at its first "được": the part printed in bold, and the rest. */
export function splitOutcomeText(text: string): { strong: string; rest: string } {
  const at = text.indexOf('được');
  if (at < 0) return { strong: '', rest: text };
  const end = at + 'được'.length;
  return { strong: text.slice(0, end), rest: text.slice(end) };
}
