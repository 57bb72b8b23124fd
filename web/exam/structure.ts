// The exam's setup, its structure (questions and points per part) and the level ratio, in
// typed-text and numeric form, with their validation. Pure functions only.
import { LEVELS, PART_LABELS, PART_MAX_QUESTIONS, PARTS } from './levels';
import type { CognitiveLevel, ExamPart } from './levels';

/** One number per cognitive level. */
export type LevelCounts = Record<CognitiveLevel, number>;

/** Levels tried, in order, when a lesson has no outcome at a level. */
export const LEVEL_FALLBACK: Readonly<Record<CognitiveLevel, readonly CognitiveLevel[]>> =
  Object.freeze({
    biet: ['hieu', 'van_dung'],
    hieu: ['biet', 'van_dung'],
    van_dung: ['hieu', 'biet'],
  });

export interface ExamType {
  code: string;
  label: string;
}

export const EXAM_TYPES: readonly ExamType[] = Object.freeze([
  { code: 'giua-ky-1', label: 'Giữa kỳ I' },
  { code: 'cuoi-ky-1', label: 'Cuối kỳ I' },
  { code: 'giua-ky-2', label: 'Giữa kỳ II' },
  { code: 'cuoi-ky-2', label: 'Cuối kỳ II' },
]);

/** The label of an exam type, or the code itself when no type has it. */
export function examTypeLabel(code: string): string {
  return EXAM_TYPES.find((t) => t.code === code)?.label ?? code;
}

/** Minutes. */
export const DURATIONS: readonly number[] = Object.freeze([45, 60, 90]);

export interface ExamSetup {
  /** An exam-type code. */
  examType: string;
  /** Minutes. */
  duration: number;
  grade: number | null;
  /** A book-series code, or empty. */
  bookSeries: string;
  /** A subject code, or empty. */
  subject: string;
}

export interface PartStructure {
  /** For p2: true/false questions, not items. */
  questions: number;
  /** The part's total points. */
  points: number;
}

export type ExamStructure = Record<ExamPart, PartStructure>;

export type StructureInput = Record<ExamPart, { questions: string; points: string }>;

export type RatioInput = Record<CognitiveLevel, string>;

export const DEFAULT_STRUCTURE: ExamStructure = Object.freeze({
  p1: Object.freeze({ questions: 12, points: 3 }),
  p2: Object.freeze({ questions: 4, points: 4 }),
  p3: Object.freeze({ questions: 6, points: 3 }),
});

export const DEFAULT_RATIO: LevelCounts = Object.freeze({ biet: 40, hieu: 30, van_dung: 30 });

export interface StructurePreset {
  label: string;
  structure: ExamStructure;
}

export const STRUCTURE_PRESETS: readonly StructurePreset[] = Object.freeze([
  { label: 'Mẫu Toán (12–4–6)', structure: DEFAULT_STRUCTURE },
  {
    label: 'Mẫu Lý/Hóa/Sinh (18–4–6)',
    structure: Object.freeze({
      p1: Object.freeze({ questions: 18, points: 4.5 }),
      p2: Object.freeze({ questions: 4, points: 4 }),
      p3: Object.freeze({ questions: 6, points: 1.5 }),
    }),
  },
]);

export type StructureErrorKey = `${ExamPart}.questions` | `${ExamPart}.points` | 'total' | 'ratio';

export interface StructureValidation {
  ok: boolean;
  errors: Partial<Record<StructureErrorKey, string>>;
}

const COUNT_TEXT = /^\s*[0-9]+\s*$/;
const DECIMAL_TEXT = /^\s*[0-9]+(?:[.,][0-9]+)?\s*$/;

/** A whole count typed as digits; anything else is NaN. */
export function parseCount(text: string): number {
  return COUNT_TEXT.test(text) ? Number(text.trim()) : NaN;
}

/** Digits with an optional "." or "," fraction; anything else is NaN ("4." and "-1" too). */
export function parseDecimal(text: string): number {
  return DECIMAL_TEXT.test(text) ? Number(text.trim().replace(',', '.')) : NaN;
}

/**
 * Fixed decimals with a decimal comma. Rounds the exact binary value, a true half away from
 * zero, which is what toFixed does: 0.125 gives "0,13" but 1.005 (really 1.00499…) "1,00".
 */
export function formatDecimal(value: number, digits: number): string {
  return value.toFixed(digits).replace('.', ',');
}

export function structureToInput(structure: ExamStructure): StructureInput {
  const part = (p: ExamPart) => ({
    questions: String(structure[p].questions),
    points: String(structure[p].points).replace('.', ','),
  });
  return { p1: part('p1'), p2: part('p2'), p3: part('p3') };
}

export function ratioToInput(ratio: LevelCounts): RatioInput {
  return { biet: String(ratio.biet), hieu: String(ratio.hieu), van_dung: String(ratio.van_dung) };
}

export function parseStructureInput(input: StructureInput): ExamStructure {
  const part = (p: ExamPart) => ({
    questions: parseCount(input[p].questions),
    points: parseDecimal(input[p].points),
  });
  return { p1: part('p1'), p2: part('p2'), p3: part('p3') };
}

export function parseRatioInput(input: RatioInput): LevelCounts {
  return {
    biet: parseDecimal(input.biet),
    hieu: parseDecimal(input.hieu),
    van_dung: parseDecimal(input.van_dung),
  };
}

const EPSILON = 1e-9;

function pointsMessage(p: ExamPart, structure: ExamStructure, countOk: boolean): string | null {
  const { questions, points } = structure[p];
  if (!Number.isFinite(points) || points < 0) return 'Nhập số điểm hợp lệ.';
  if (!countOk) return null;
  if (questions === 0) return points > 0 ? 'Phần không có câu thì điểm phải bằng 0.' : null;
  if (points === 0) return 'Phần có câu thì điểm phải lớn hơn 0.';
  const perQuestion = points / questions;
  const twentieths = perQuestion * 20;
  if (Math.abs(twentieths - Math.round(twentieths)) > EPSILON) {
    return `Điểm mỗi câu phải là bội của 0,05 (hiện ${formatDecimal(perQuestion, 2)}).`;
  }
  return null;
}

export function validateStructure(
  structure: ExamStructure,
  ratio: LevelCounts,
): StructureValidation {
  const errors: StructureValidation['errors'] = {};
  for (const p of PARTS) {
    const { questions } = structure[p];
    const countOk =
      Number.isInteger(questions) && questions >= 0 && questions <= PART_MAX_QUESTIONS[p];
    if (!countOk) {
      errors[`${p}.questions`] = `${PART_LABELS[p]} có từ 0 đến ${PART_MAX_QUESTIONS[p]} câu.`;
    }
    const message = pointsMessage(p, structure, countOk);
    if (message !== null) errors[`${p}.points`] = message;
  }

  const sum = PARTS.reduce((s, p) => {
    const points = structure[p].points;
    return s + (Number.isFinite(points) ? points : 0);
  }, 0);
  if (Math.abs(sum - 10) > EPSILON) {
    errors.total = 'Tổng điểm các phần phải bằng 10.';
  } else if (PARTS.every((p) => structure[p].questions === 0)) {
    errors.total = 'Đề phải có ít nhất một phần có câu hỏi.';
  }

  if (LEVELS.some((l) => !Number.isInteger(ratio[l]) || ratio[l] < 0 || ratio[l] > 100)) {
    errors.ratio = 'Tỉ lệ mỗi mức là số nguyên từ 0 đến 100.';
  } else if (ratio.biet + ratio.hieu + ratio.van_dung !== 100) {
    errors.ratio = 'Tỉ lệ ba mức phải cộng lại bằng 100%.';
  }

  return { ok: Object.keys(errors).length === 0, errors };
}

/** Points of one counted unit: one item for p2, one question otherwise; 0 for an empty part. */
export function pointsPerUnit(structure: ExamStructure, part: ExamPart): number {
  const { questions, points } = structure[part];
  if (!(questions > 0)) return 0;
  return part === 'p2' ? points / (4 * questions) : points / questions;
}

/** What the matrix must count in a part: items for p2, questions otherwise. */
export function expectedUnits(structure: ExamStructure, part: ExamPart): number {
  const { questions } = structure[part];
  return part === 'p2' ? 4 * questions : questions;
}
