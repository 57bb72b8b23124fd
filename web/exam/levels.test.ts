import { expect, test } from 'vitest';
import {
  LEVELS,
  LEVEL_LABELS,
  PARTS,
  PART_KIND_LABELS,
  PART_LABELS,
  PART_MAX_QUESTIONS,
  unitWord,
} from './levels';

test('levels and parts come in their fixed order with their labels and limits', () => {
  expect(LEVELS.map((l) => [l, LEVEL_LABELS[l]])).toEqual([
    ['biet', 'Biết'],
    ['hieu', 'Hiểu'],
    ['van_dung', 'Vận dụng'],
  ]);
  expect(
    PARTS.map((p) => [p, PART_LABELS[p], PART_KIND_LABELS[p], PART_MAX_QUESTIONS[p], unitWord(p)]),
  ).toEqual([
    ['p1', 'Phần I', 'Nhiều lựa chọn', 40, 'câu'],
    ['p2', 'Phần II', 'Đúng/Sai', 8, 'ý'],
    ['p3', 'Phần III', 'Trả lời ngắn', 12, 'câu'],
  ]);
  // Object key order is what tables built from the label maps follow.
  expect(Object.keys(LEVEL_LABELS)).toEqual([...LEVELS]);
  expect(Object.keys(PART_MAX_QUESTIONS)).toEqual([...PARTS]);
});
