// Question slots, the question records of each part and the request of the question generator.
import type { LearningOutcome } from '../core/education/catalogue';
import type { RichDoc } from '../richdoc/model';
import type { CognitiveLevel, ExamPart } from './levels';

export interface QuestionSlot {
  part: ExamPart;
  lessonId: string;
  lessonTitle: string;
  /** Unique within one exam, e.g. "p1·KNTT-T12-C1-B-1·biet·2". */
  key: string;
  /** One level for p1 and p3; the four item levels, a to d, for p2. */
  levels: CognitiveLevel[];
  /** One outcome code per level; empty where the lesson has no outcome at that level. */
  yccdCodes: string[];
  /** Number within the part, from 1. */
  number: number;
}

export interface McqQuestion {
  kind: 'mcq';
  stem: RichDoc;
  /** Exactly four. */
  options: RichDoc[];
  /** Index 0 to 3 of the correct option, or null when none is chosen. */
  answer: number | null;
  solution: RichDoc;
}

export interface TfItem {
  text: RichDoc;
  answer: boolean | null;
}

export interface TfQuestion {
  kind: 'tf';
  lead: RichDoc;
  /** Exactly four. */
  items: TfItem[];
  solution: RichDoc;
}

export interface ShortQuestion {
  kind: 'short';
  stem: RichDoc;
  /** Plain text; its form is judged by the readiness check, not here. */
  answer: string;
  solution: RichDoc;
}

export type Question = McqQuestion | TfQuestion | ShortQuestion;

export type QuestionKind = Question['kind'];

export const PART_KIND: Readonly<Record<ExamPart, QuestionKind>> = Object.freeze({
  p1: 'mcq',
  p2: 'tf',
  p3: 'short',
});

export interface QuestionCard {
  variant: number;
  edited: boolean;
  content: Question | null;
  failed?: boolean;
  errorCode?: string;
}

export interface ExamQuestionRequest {
  slot: QuestionSlot;
  yccd: LearningOutcome[];
  subject: string;
  grade: number | null;
  /** "exam-" followed by the exam's session id; absent while the exam has none. */
  examSessionId?: string;
  /** The generation id of this attempt, sent as X-Request-Id. */
  requestId?: string;
}
