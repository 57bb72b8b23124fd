import { describe, expect, it } from 'vitest';
import {
  DEFAULT_RATIO,
  DEFAULT_STRUCTURE,
  examTypeLabel,
  formatDecimal,
  parseCount,
  parseDecimal,
  parseRatioInput,
  parseStructureInput,
  pointsPerUnit,
  ratioToInput,
  STRUCTURE_PRESETS,
  structureToInput,
  validateStructure,
  type ExamStructure,
  type LevelCounts,
} from './structure';

const s = (p1: [number, number], p2: [number, number], p3: [number, number]): ExamStructure => ({
  p1: { questions: p1[0], points: p1[1] },
  p2: { questions: p2[0], points: p2[1] },
  p3: { questions: p3[0], points: p3[1] },
});

describe('formatDecimal', () => {
  it.each([
    [2.25, 2, '2,25'],
    [37.5, 1, '37,5'],
    [10, 2, '10,00'],
    [0, 1, '0,0'],
    // The exact binary value decides; a true half goes away from zero.
    [0.125, 2, '0,13'],
    [1.005, 2, '1,00'],
    [2.675, 2, '2,67'],
    [0.5, 0, '1'],
    [3 / 7, 2, '0,43'],
    [100, 1, '100,0'],
  ])('%d with %d digits gives %s', (value, digits, text) => {
    expect(formatDecimal(value, digits)).toBe(text);
  });
});

describe('text forms', () => {
  it.each([
    ['12', 12],
    [' 7 ', 7],
    ['007', 7],
    ['', NaN],
    ['1.5', NaN],
    ['-1', NaN],
    ['1e1', NaN],
    ['٣', NaN],
  ])('parseCount(%j) = %d', (text, value) => {
    expect(parseCount(text)).toBe(value);
  });

  it.each([
    ['4,5', 4.5],
    ['4.5', 4.5],
    [' 3 ', 3],
    ['30,0', 30],
    ['4.', NaN],
    [',5', NaN],
    ['-1', NaN],
    ['1e1', NaN],
    ['1,2,3', NaN],
    ['', NaN],
  ])('parseDecimal(%j) = %d', (text, value) => {
    expect(parseDecimal(text)).toBe(value);
  });

  it('writes points with a decimal comma and reads them back', () => {
    const preset = STRUCTURE_PRESETS[1].structure;
    const input = structureToInput(preset);
    expect(input).toEqual({
      p1: { questions: '18', points: '4,5' },
      p2: { questions: '4', points: '4' },
      p3: { questions: '6', points: '1,5' },
    });
    expect(parseStructureInput(input)).toEqual(preset);
    expect(parseRatioInput(ratioToInput(DEFAULT_RATIO))).toEqual(DEFAULT_RATIO);
  });

  it('labels exam types, an unknown code by itself', () => {
    expect(examTypeLabel('cuoi-ky-2')).toBe('Cuối kỳ II');
    expect(examTypeLabel('khac')).toBe('khac');
  });
});

describe('validateStructure', () => {
  const ratio = (b: string, h: string, v: string): LevelCounts =>
    parseRatioInput({ biet: b, hieu: h, van_dung: v });

  it.each<[string, ExamStructure, LevelCounts, Record<string, string>]>([
    ['the default structure', DEFAULT_STRUCTURE, DEFAULT_RATIO, {}],
    ['the second preset (4.5 over 18)', STRUCTURE_PRESETS[1].structure, DEFAULT_RATIO, {}],
    [
      '3 points over 7 questions',
      s([7, 3], [4, 4], [6, 3]),
      DEFAULT_RATIO,
      { 'p1.points': 'Điểm mỗi câu phải là bội của 0,05 (hiện 0,43).' },
    ],
    [
      '4,5 points over 12 questions (and a wrong total)',
      s([12, 4.5], [4, 4], [6, 3]),
      DEFAULT_RATIO,
      {
        'p1.points': 'Điểm mỗi câu phải là bội của 0,05 (hiện 0,38).',
        total: 'Tổng điểm các phần phải bằng 10.',
      },
    ],
    [
      '9 true/false questions: points only checked for being a number',
      s([10, 3.5], [9, 4.1], [6, 2.4]),
      DEFAULT_RATIO,
      { 'p2.questions': 'Phần II có từ 0 đến 8 câu.' },
    ],
    [
      'counts over the maxima and not whole',
      s([41, 3], [NaN, 4], [1.5, 3]),
      DEFAULT_RATIO,
      {
        'p1.questions': 'Phần I có từ 0 đến 40 câu.',
        'p2.questions': 'Phần II có từ 0 đến 8 câu.',
        'p3.questions': 'Phần III có từ 0 đến 12 câu.',
      },
    ],
    [
      'all parts empty: the sum check comes first',
      s([0, 0], [0, 0], [0, 0]),
      DEFAULT_RATIO,
      { total: 'Tổng điểm các phần phải bằng 10.' },
    ],
    [
      'all parts empty with 10 points somewhere',
      s([0, 10], [0, 0], [0, 0]),
      DEFAULT_RATIO,
      {
        'p1.points': 'Phần không có câu thì điểm phải bằng 0.',
        total: 'Đề phải có ít nhất một phần có câu hỏi.',
      },
    ],
    [
      'questions without points',
      s([12, 0], [4, 4], [6, 6]),
      DEFAULT_RATIO,
      { 'p1.points': 'Phần có câu thì điểm phải lớn hơn 0.' },
    ],
    [
      'points that are not a number count as 0 in the sum',
      s([12, NaN], [4, 4], [6, 6]),
      DEFAULT_RATIO,
      { 'p1.points': 'Nhập số điểm hợp lệ.' },
    ],
    [
      'negative points',
      s([12, -3], [4, 7], [6, 6]),
      DEFAULT_RATIO,
      { 'p1.points': 'Nhập số điểm hợp lệ.' },
    ],
    ['ratio "40", "30", "30,0"', DEFAULT_STRUCTURE, ratio('40', '30', '30,0'), {}],
    [
      'ratio "40", "30", "29,5"',
      DEFAULT_STRUCTURE,
      ratio('40', '30', '29,5'),
      { ratio: 'Tỉ lệ mỗi mức là số nguyên từ 0 đến 100.' },
    ],
    [
      'ratio "40", "30", "20"',
      DEFAULT_STRUCTURE,
      ratio('40', '30', '20'),
      { ratio: 'Tỉ lệ ba mức phải cộng lại bằng 100%.' },
    ],
    [
      'ratio over 100',
      DEFAULT_STRUCTURE,
      ratio('101', '0', '0'),
      { ratio: 'Tỉ lệ mỗi mức là số nguyên từ 0 đến 100.' },
    ],
    [
      'ratio left empty',
      DEFAULT_STRUCTURE,
      ratio('', '50', '50'),
      { ratio: 'Tỉ lệ mỗi mức là số nguyên từ 0 đến 100.' },
    ],
  ])('%s', (_name, structure, r, errors) => {
    const result = validateStructure(structure, r);
    expect(result.errors).toEqual(errors);
    expect(result.ok).toBe(Object.keys(errors).length === 0);
  });
});

describe('points per unit', () => {
  it('gives 0,25 per part I question, 0,25 per part II item and 0,50 per part III question', () => {
    expect(formatDecimal(pointsPerUnit(DEFAULT_STRUCTURE, 'p1'), 2)).toBe('0,25');
    expect(formatDecimal(pointsPerUnit(DEFAULT_STRUCTURE, 'p2'), 2)).toBe('0,25');
    expect(formatDecimal(pointsPerUnit(DEFAULT_STRUCTURE, 'p3'), 2)).toBe('0,50');
    expect(pointsPerUnit(s([0, 0], [4, 4], [6, 6]), 'p1')).toBe(0);
  });
});
