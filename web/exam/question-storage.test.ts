import { describe, expect, it } from 'vitest';
import { loadDraftQuestions, questionsForDraft, sanitizeQuestion } from './question-storage';
import { mcq, short, tf } from './testing/questions';

const stored = (content: unknown, over: Record<string, unknown> = {}) => ({
  variant: 1,
  edited: true,
  content,
  ...over,
});

describe('loadDraftQuestions', () => {
  it.each<[string, unknown, number]>([
    ['nothing stored', undefined, 0],
    ['null', null, 0],
    ['a list', [stored(mcq())], 1],
    ['a text', 'p1·x', 1],
  ])('%s gives no cards and drops %d', (_name, value, dropped) => {
    expect(loadDraftQuestions(value)).toEqual({ cards: {}, dropped });
  });

  it('keeps well-formed cards and counts every other entry', () => {
    // Through JSON, as from storage: "__proto__" is then an ordinary own key.
    const value = JSON.parse(
      JSON.stringify({
        'p1·L·biet·1': stored(mcq(), { failed: true, errorCode: 'LLM_TIMEOUT' }),
        'p2·L·1·BBHV': stored(tf(), { variant: 0, edited: false }),
        'p3·L·hieu·1': stored(short({ answer: 'không phải số' })),
        'x·1': stored(mcq()),
        ['__proto__']: stored(mcq()),
        'p1·L·biet·2': stored(mcq(), { variant: -1 }),
        'p1·L·biet·3': stored(mcq(), { variant: 1.5 }),
        'p1·L·biet·4': stored(mcq(), { edited: 'yes' }),
        'p1·L·biet·5': stored({ ...mcq(), solution: undefined }),
        'p1·L·biet·6': stored(null),
        'p1·L·biet·7': 'not a card',
      }),
    );
    const { cards, dropped } = loadDraftQuestions(value);
    expect(dropped).toBe(8);
    expect(Object.keys(cards)).toEqual(['p1·L·biet·1', 'p2·L·1·BBHV', 'p3·L·hieu·1']);
    // A failure never comes back from storage.
    expect(cards['p1·L·biet·1']).toEqual({ variant: 1, edited: true, content: mcq() });
    expect(cards['p3·L·hieu·1'].content).toEqual(short({ answer: 'không phải số' }));
  });
});

describe('sanitizeQuestion', () => {
  it.each<[string, unknown]>([
    ['not a record', 'mcq'],
    ['no solution', { ...mcq(), solution: null }],
    ['a solution that is not a document', { ...mcq(), solution: { type: 'paragraph' } }],
    ['an unknown kind', { ...mcq(), kind: 'essay' }],
    ['three options', { ...mcq(), options: mcq().options.slice(0, 3) }],
    [
      'an option that is not a document',
      { ...mcq(), options: [...mcq().options.slice(0, 3), 'D'] },
    ],
    ['an answer of 4', { ...mcq(), answer: 4 }],
    ['an answer as text', { ...mcq(), answer: '2' }],
    [
      'a statement answered "true"',
      { ...tf(), items: tf().items.map((i) => ({ ...i, answer: 'true' })) },
    ],
    ['five statements', { ...tf(), items: [...tf().items, tf().items[0]] }],
    ['a short answer that is a number', { ...short(), answer: 8 }],
    ['a stem that is markup text', { ...short(), stem: 'Tính $x$' }],
  ])('refuses %s', (_name, value) => {
    expect(sanitizeQuestion(value)).toBeNull();
  });

  it('keeps open answers and cleans every document', () => {
    const dirty = {
      type: 'doc',
      content: [
        { type: 'heading', content: [{ type: 'text', text: 'Đề', marks: [{ type: 'link' }] }] },
      ],
    };
    const q = sanitizeQuestion({ ...mcq(), answer: null, stem: dirty, extra: 'x' });
    expect(q).toEqual({
      ...mcq(),
      answer: null,
      stem: {
        type: 'doc',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Đề' }] }],
      },
    });
    const t = sanitizeQuestion({ ...tf(), items: tf().items.map((i) => ({ ...i, answer: null })) });
    expect(t && t.kind === 'tf' && t.items.map((i) => i.answer)).toEqual([null, null, null, null]);
  });

  it('does not compare the kind with the part of the key', () => {
    expect(
      loadDraftQuestions({ 'p1·L·biet·1': stored(short()) }).cards['p1·L·biet·1'].content,
    ).toEqual(short());
  });
});

describe('questionsForDraft', () => {
  it('stores only cards with a question, without failure marks', () => {
    expect(
      questionsForDraft({
        a: { variant: 2, edited: false, content: mcq(), failed: true, errorCode: 'LLM_TIMEOUT' },
        b: { variant: 0, edited: false, content: null, failed: true, errorCode: 'NETWORK_ERROR' },
      }),
    ).toEqual({ a: { variant: 2, edited: false, content: mcq() } });
  });
});
