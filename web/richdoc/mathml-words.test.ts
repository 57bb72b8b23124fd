import { describe, expect, test } from 'vitest';
import katex from 'katex';
import { KATEX_OPTIONS } from './formula-drawing';
import { drawWithinLimits } from './formula-limits';
import { composeMathmlWords, type MathmlNode } from './mathml-words';

const build = katex as unknown as {
  __renderToDomTree(latex: string, options: object): { children: MathmlNode[] };
};

/** KaTeX's MathML build tree of `latex`: its `math` node. */
const mathTree = (latex: string) =>
  build.__renderToDomTree(latex, { output: 'mathml', strict: 'ignore' })
    .children[0] as MathmlNode & {
    toMarkup(): string;
  };

/** KaTeX's MathML of `latex`, its words composed, as an element. */
function composed(latex: string): Element {
  const math = mathTree(latex);
  composeMathmlWords(math);
  const box = document.createElement('div');
  box.innerHTML = math.toMarkup();
  return box.querySelector('math')!;
}

/** The MathML's elements as read: name, style and text of each that holds text. */
const read = (math: Element) =>
  [...math.querySelectorAll('semantics > :not(annotation), semantics > :not(annotation) *')]
    .filter((el) => el.children.length === 0)
    // KaTeX writes a text's spaces as no-break spaces.
    .map((el) => [
      el.localName,
      el.getAttribute('mathvariant') ?? '',
      el.textContent!.replace(/\u00a0/gu, ' '),
    ]);

const LETTERS = 'aàáảãạăằắẳẵặâầấẩẫậeèéẻẽẹêềếểễệiìíỉĩịoòóỏõọôồốổỗộơờớởỡợuùúủũụưừứửữựyỳýỷỹỵđ';
const ALL = [...LETTERS, ...LETTERS.toUpperCase()];

describe('a formula’s MathML holds its words as written', () => {
  test('a sentence in \\text is one text of composed letters', () => {
    const sentence = 'là vận tốc lúc bắt đầu hãm phanh';
    const math = composed(`v_0 = \\text{${sentence}}`);
    expect(read(math)).toEqual([
      ['mi', '', 'v'],
      ['mn', '', '0'],
      ['mo', '', '='],
      ['mtext', '', sentence],
    ]);
    expect(math.querySelector('mover')).toBeNull();
  });

  test.each([
    ['\\text', 'mtext', ''],
    ['\\textbf', 'mtext', 'bold'],
    ['\\textit', 'mtext', 'italic'],
    ['\\mathrm', 'mi', 'normal'],
    ['\\mathbf', 'mi', 'bold'],
  ])('every Vietnamese letter in %s is one composed letter', (command, kind, variant) => {
    for (const letter of ALL) {
      const [only, ...more] = read(composed(`${command}{${letter}}`));
      expect(more, letter).toEqual([]);
      // A letter KaTeX has no math glyph for (đ, ơ, ạ) stays its text.
      expect(only[2], letter).toBe(letter);
      expect(only[2]!.normalize('NFC'), letter).toBe(only[2]);
      if (only[0] !== 'mtext' || kind === 'mtext')
        expect(only.slice(0, 2), letter).toEqual([kind, variant]);
    }
  });

  test.each([
    [
      'a bold sentence within a text',
      '\\text{Vận tốc \\textbf{ban đầu} bằng 0}',
      [
        ['mtext', '', 'Vận tốc '],
        ['mtext', 'bold', 'ban đầu'],
        ['mtext', '', ' bằng 0'],
      ],
    ],
    [
      'an upright word in a subscript',
      'v_{\\mathrm{đầu}}',
      [
        ['mi', '', 'v'],
        ['mi', 'normal', 'đầu'],
      ],
    ],
    [
      'a text around a formula',
      '\\text{hàm $x^2$ số}',
      [
        ['mtext', '', 'hàm '],
        ['mi', '', 'x'],
        ['mn', '', '2'],
        ['mtext', '', ' số'],
      ],
    ],
    ['letters typed as text accents', "\\text{\\^a \\'e}", [['mtext', '', 'â é']]],
  ])('%s', (_, latex, expected) => {
    expect(read(composed(latex))).toEqual(expected);
  });

  test.each([
    ['accents on variables', '\\hat{a} + \\vec{u} + \\tilde{x} + \\bar{y} + \\acute{e}'],
    [
      'an upright letter under a mark that makes no letter',
      '\\mathrm{\\bar{x}} + \\mathrm{\\vec{u}}',
    ],
    ['upright letters of no Vietnamese word', '\\mathrm{cm} + \\mathrm{d}x'],
  ])('%s stay as KaTeX writes them', (_, latex) => {
    const math = mathTree(latex);
    const before = math.toMarkup();
    composeMathmlWords(math);
    expect(math.toMarkup()).toBe(before);
  });

  test('the page’s drawing carries the composed words', () => {
    const box = document.createElement('div');
    box.innerHTML = drawWithinLimits('\\text{bắt đầu hãm phanh}', KATEX_OPTIONS)!;
    expect(
      [...box.querySelectorAll('mtext')].map((t) => t.textContent!.replace(/\u00a0/gu, ' ')),
    ).toEqual(['bắt đầu hãm phanh']);
    // The drawing itself is KaTeX's.
    expect(box.querySelector('.katex-html')!.textContent).toContain('b');
  });
});
