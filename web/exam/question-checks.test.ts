import { describe, expect, it } from 'vitest';
import { parseMarkdownLite as md } from '../richdoc/markup';
import { emptyDoc, type RichDoc } from '../richdoc/model';
import type { QuestionCard, QuestionSlot } from './question-records';
import {
  exportReadiness,
  isQuestionIncomplete,
  isValidShortAnswer,
  optionColumns,
  optionLength,
} from './question-checks';
import { mcq, short, tf } from './testing/questions';

describe('isValidShortAnswer', () => {
  it.each(['12', '-3', '0,5', '-1,5', '1234'])('accepts %j', (text) => {
    expect(isValidShortAnswer(text)).toBe(true);
  });
  it.each(['1.5', '12345', '-1,25', '1,', ',5', '+1', ' 1', '', '-', '１２'])(
    'refuses %j',
    (text) => {
      expect(isValidShortAnswer(text)).toBe(false);
    },
  );
});

describe('optionColumns', () => {
  const four = (...texts: string[]) => texts.map(md);
  it.each<[string, RichDoc[], number]>([
    ['short options', four('1', '2', '3', '4'), 4],
    ['an option of 19 characters', four('1', '2', '3', 'x'.repeat(19)), 2],
    ['a fraction in a formula', four('$\\frac{1}{2}$', '2', '3', '4'), 2],
    ['a display fraction written as text', four('\\dfrac', '2', '3', '4'), 2],
    ['an option of 41 characters', four('1', '2', '3', 'x'.repeat(41)), 1],
    ['an option of two paragraphs', four('1', '2', '3', 'a\nb'), 1],
    ['a list', four('1', '2', '3', '- a'), 1],
    ['an empty option', [emptyDoc(), ...four('2', '3', '4')], 4],
    [
      'a hard break',
      [
        { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'hardBreak' }] }] },
        ...four('2', '3', '4'),
      ],
      1,
    ],
  ])('%s', (_name, options, columns) => {
    expect(optionColumns(options)).toBe(columns);
  });

  it('counts a formula command as one character and ignores braces, scripts and spaces', () => {
    expect(optionLength(md('$\\sqrt{x^2+1}$'))).toBe(5);
    expect(optionLength(md('Có $x_1 + x_2$ nghiệm'))).toBe(3 + 5 + 7);
  });
});

describe('isQuestionIncomplete', () => {
  it.each([
    ['a complete multiple choice', mcq(), false],
    ['no correct option', mcq({ answer: null }), true],
    ['an empty option', mcq({ options: [md('1'), md(' '), md('3'), md('4')] }), true],
    ['an empty stem', mcq({ stem: emptyDoc() }), true],
    ['a formula-only stem', mcq({ stem: md('$x$') }), false],
    ['a complete true/false', tf(), false],
    [
      'an item without answer',
      tf({ items: tf().items.map((i, k) => (k === 2 ? { ...i, answer: null } : i)) }),
      true,
    ],
    ['three items', tf({ items: tf().items.slice(0, 3) }), true],
    ['an empty lead', tf({ lead: md('   ') }), true],
    ['a short answer of any form', short({ answer: 'abc' }), false],
    ['a short answer without stem', short({ stem: emptyDoc() }), true],
  ] as const)('%s', (_name, question, incomplete) => {
    expect(isQuestionIncomplete(question)).toBe(incomplete);
  });
});

describe('exportReadiness', () => {
  const slot = (part: 'p1' | 'p2' | 'p3', number: number): QuestionSlot => ({
    part,
    lessonId: 'L',
    lessonTitle: 'Bài L',
    key: `${part}·L·biet·${number}`,
    levels: ['biet'],
    yccdCodes: [''],
    number,
  });
  const slots = [slot('p1', 1), slot('p2', 1), slot('p2', 2), slot('p3', 1), slot('p3', 2)];
  const done = (content = mcq() as QuestionCard['content']): QuestionCard => ({
    variant: 0,
    edited: false,
    content,
  });
  const complete = (): Record<string, QuestionCard> => ({
    [slots[0].key]: done(mcq()),
    [slots[1].key]: done(tf()),
    [slots[2].key]: done(tf()),
    [slots[3].key]: done(short()),
    [slots[4].key]: done(short()),
  });
  const failedEmpty: QuestionCard = { variant: 0, edited: false, content: null, failed: true };
  const with_ = (changes: Record<string, QuestionCard | undefined>) => {
    const cards = complete();
    for (const [k, v] of Object.entries(changes)) {
      if (v === undefined) delete cards[k];
      else cards[k] = v;
    }
    return cards;
  };

  it.each<[string, Record<string, QuestionCard>, number, number, string | null]>([
    ['everything complete', complete(), 0, 0, null],
    ['a generation in flight', complete(), 1, 0, 'Chờ soạn xong các câu.'],
    ['a slot without card', with_({ [slots[2].key]: undefined }), 0, 0, 'Chờ soạn xong các câu.'],
    [
      'a card without content that did not fail',
      with_({ [slots[2].key]: { variant: 0, edited: false, content: null } }),
      0,
      0,
      'Chờ soạn xong các câu.',
    ],
    [
      'waiting wins over a failed card',
      with_({ [slots[0].key]: failedEmpty, [slots[1].key]: undefined }),
      0,
      1,
      'Chờ soạn xong các câu.',
    ],
    [
      'one failed card without content, nothing in flight',
      with_({ [slots[3].key]: failedEmpty }),
      0,
      1,
      'Còn câu chưa soạn được — bấm Thử lại.',
    ],
    [
      'a failed regeneration that kept its question counts as present',
      with_({ [slots[0].key]: { ...done(mcq()), failed: true, errorCode: 'LLM_TIMEOUT' } }),
      0,
      0,
      null,
    ],
    ['an open editor', complete(), 0, 1, 'Bấm Xong để lưu câu đang sửa trước khi xuất.'],
    [
      'an editor beats an incomplete question',
      with_({ [slots[2].key]: done(tf({ lead: emptyDoc() })) }),
      0,
      1,
      'Bấm Xong để lưu câu đang sửa trước khi xuất.',
    ],
    [
      'the first incomplete question in slot order',
      with_({
        [slots[2].key]: done(tf({ lead: emptyDoc() })),
        [slots[4].key]: done(short({ stem: emptyDoc() })),
      }),
      0,
      0,
      'Phần II câu 2 còn thiếu nội dung hoặc đáp án.',
    ],
    [
      'incomplete beats a badly formed answer',
      with_({
        [slots[3].key]: done(short({ answer: '1.5' })),
        [slots[4].key]: done(short({ stem: emptyDoc() })),
      }),
      0,
      0,
      'Phần III câu 2 còn thiếu nội dung hoặc đáp án.',
    ],
    [
      'a short answer of the wrong form',
      with_({ [slots[4].key]: done(short({ answer: '1.5' })) }),
      0,
      0,
      'Đáp số Phần III câu 2 chưa đúng dạng.',
    ],
  ])('%s', (_name, cards, inFlight, editors, text) => {
    expect(exportReadiness(slots, cards, inFlight, editors)).toBe(text);
  });
});
