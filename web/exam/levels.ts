// Cognitive levels and exam parts, always handled in these orders.

export type CognitiveLevel = 'biet' | 'hieu' | 'van_dung';

export const LEVELS: readonly CognitiveLevel[] = Object.freeze(['biet', 'hieu', 'van_dung']);

export const LEVEL_LABELS: Readonly<Record<CognitiveLevel, string>> = Object.freeze({
  biet: 'Biết',
  hieu: 'Hiểu',
  van_dung: 'Vận dụng',
});

export type ExamPart = 'p1' | 'p2' | 'p3';

export const PARTS: readonly ExamPart[] = Object.freeze(['p1', 'p2', 'p3']);

export const PART_LABELS: Readonly<Record<ExamPart, string>> = Object.freeze({
  p1: 'Phần I',
  p2: 'Phần II',
  p3: 'Phần III',
});

export const PART_KIND_LABELS: Readonly<Record<ExamPart, string>> = Object.freeze({
  p1: 'Nhiều lựa chọn',
  p2: 'Đúng/Sai',
  p3: 'Trả lời ngắn',
});

export const PART_MAX_QUESTIONS: Readonly<Record<ExamPart, number>> = Object.freeze({
  p1: 40,
  p2: 8,
  p3: 12,
});

/** Items of a true/false question: the matrix counts part II in these. */
export const P2_ITEMS_PER_QUESTION = 4;

/** The word for what the matrix counts in a part: items for part II, questions otherwise. */
export function unitWord(part: ExamPart): 'ý' | 'câu' {
  return part === 'p2' ? 'ý' : 'câu';
}
