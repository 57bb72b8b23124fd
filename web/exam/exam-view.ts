// What the exam screens derive from the store on every change: the lessons and chapters of
// the setup, the scope, the parsed structure and ratio with their validation, the matrix
// evaluation and the outcomes of the subject and grade.
import { useMemo } from 'react';
import { outcomesFor, type LearningOutcome } from '../core/education';
import { examLessons, examScopeLessons, useExamStore } from './exam-store';
import { LEVEL_LABELS, PART_LABELS, type CognitiveLevel, type ExamPart } from './levels';
import {
  evaluateMatrix,
  type LessonCells,
  type MatrixEvaluation,
  type MatrixLesson,
} from './matrix';
import {
  parseRatioInput,
  parseStructureInput,
  validateStructure,
  type ExamStructure,
  type LevelCounts,
  type StructureValidation,
} from './structure';

export interface MatrixChapter {
  id: string;
  title: string;
  lessons: MatrixLesson[];
}

export interface ExamView {
  /** Every lesson of the setup, in catalogue order. */
  lessons: MatrixLesson[];
  chapters: MatrixChapter[];
  /** The lessons in scope, in catalogue order. */
  scope: MatrixLesson[];
  structure: ExamStructure;
  ratio: LevelCounts;
  validation: StructureValidation;
  /** None while the structure or ratio fails validation. */
  evaluation: MatrixEvaluation | null;
  outcomes: readonly LearningOutcome[];
}

/** Runs of consecutive lessons of one chapter, in order. */
export function groupChapters(lessons: readonly MatrixLesson[]): MatrixChapter[] {
  const chapters: MatrixChapter[] = [];
  for (const lesson of lessons) {
    const last = chapters[chapters.length - 1];
    if (last && last.id === lesson.chapterId) last.lessons.push(lesson);
    else chapters.push({ id: lesson.chapterId, title: lesson.chapterTitle, lessons: [lesson] });
  }
  return chapters;
}

/** The sum of a lesson's nine counts; 0 without a record. */
export function lessonCellTotal(cells: LessonCells, lessonId: string): number {
  if (!Object.hasOwn(cells, lessonId)) return 0;
  const record = cells[lessonId];
  let total = 0;
  for (const part of Object.values(record)) total += part.biet + part.hieu + part.van_dung;
  return total;
}

/** "Bài 1. … – Phần I – Biết". */
export function cellLabel(lessonTitle: string, part: ExamPart, level: CognitiveLevel): string {
  return `${lessonTitle} – ${PART_LABELS[part]} – ${LEVEL_LABELS[level]}`;
}

export function useExamView(): ExamView {
  const setup = useExamStore((s) => s.setup);
  const selected = useExamStore((s) => s.selected);
  const cells = useExamStore((s) => s.cells);
  const structureInput = useExamStore((s) => s.structureInput);
  const ratioInput = useExamStore((s) => s.ratioInput);

  const lessons = examLessons({ setup });
  const scope = examScopeLessons({ setup, selected });
  const chapters = useMemo(() => groupChapters(lessons), [lessons]);
  const structure = useMemo(() => parseStructureInput(structureInput), [structureInput]);
  const ratio = useMemo(() => parseRatioInput(ratioInput), [ratioInput]);
  const validation = useMemo(() => validateStructure(structure, ratio), [structure, ratio]);
  const evaluation = useMemo(
    () => (validation.ok ? evaluateMatrix(scope, structure, ratio, cells) : null),
    [validation, scope, structure, ratio, cells],
  );
  const outcomes = useMemo(
    () => outcomesFor({ subject: setup.subject, grade: setup.grade }),
    [setup.subject, setup.grade],
  );
  return { lessons, chapters, scope, structure, ratio, validation, evaluation, outcomes };
}
