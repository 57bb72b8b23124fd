import { describe, expect, it } from 'vitest';
import { parseMarkdownLite as md } from '../richdoc/markup';
import { answerDraftOf, applyQuestionEdits, questionFields } from './question-edits';
import { mcq, short, tf } from './testing/questions';

describe('editing a question', () => {
  it.each([
    ['mcq', mcq(), ['Đề', 'Phương án A', 'Phương án B', 'Phương án C', 'Phương án D', 'Lời giải']],
    ['tf', tf(), ['Đoạn dẫn', 'Ý a', 'Ý b', 'Ý c', 'Ý d', 'Lời giải']],
    ['short', short(), ['Đề', 'Lời giải']],
  ] as const)('lists the fields of a %s question in order', (_, question, labels) => {
    expect(questionFields(question).map((f) => f.label)).toEqual(labels);
  });

  it('takes the edited documents, keeps the others, and the answers from the draft', () => {
    const stem = md('Tính $\\int_0^1 x\\,dx$.');
    const q = mcq();
    const edited = applyQuestionEdits(q, new Map([['option.2', stem]]), { kind: 'mcq', answer: 3 });
    expect(edited).toEqual({
      ...q,
      options: [q.options[0], q.options[1], stem, q.options[3]],
      answer: 3,
    });

    const t = tf();
    const tfEdited = applyQuestionEdits(t, new Map([['lead', stem]]), {
      kind: 'tf',
      answers: [false, null, true],
    });
    expect(tfEdited.kind === 'tf' && tfEdited.items.map((i) => i.answer)).toEqual([
      false,
      null,
      true,
      null,
    ]);
    expect(tfEdited.kind === 'tf' && tfEdited.lead).toBe(stem);

    expect(
      applyQuestionEdits(short(), new Map(), { kind: 'short', answer: '  -1,5 ' }),
    ).toMatchObject({ answer: '-1,5', stem: short().stem });
    expect(answerDraftOf(t)).toEqual({ kind: 'tf', answers: [true, true, false, true] });
  });
});
