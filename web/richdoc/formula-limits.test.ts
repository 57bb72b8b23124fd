import { afterEach, describe, expect, test, vi } from 'vitest';
import katex from 'katex';
import {
  drawWithinLimits,
  isFormulaTooLarge,
  MATH_ERROR_TITLE,
  MATH_TOO_LARGE_TITLE,
  mathErrorTitle,
  MAX_FORMULA_LENGTH,
} from './formula-limits';
import { drawEditorFormula } from './inline-math-node';
import { KATEX_OPTIONS } from './formula-drawing';
import { LONG_FORMULAS, SENTENCE } from './testing/long-formulas';

const rows = Array.from({ length: 12 }, (_, i) => `a_{${i}}`).join('\\\\');
const nested = (open: string, n: number) => open.repeat(n) + 'x' + '}'.repeat(n);
// Macros that repeat what they are given: each expansion stays within the expansion cap.
const tenfold = (body: string) =>
  `\\def\\a{${body}}\\def\\b{${'\\a'.repeat(10)}}\\def\\c{${'\\b'.repeat(10)}}\\c`;

describe('drawWithinLimits', () => {
  test.each<[string, string, boolean]>([
    ['an ordinary formula', '\\frac{1}{2} + \\sqrt{x}', true],
    ['a negative thin space', 'a\\!b', true],
    ['a kern back to the cap', '\\kern{-20em}x', true],
    ['a kern past the cap', '\\kern{-21em}x', false],
    ['a huge negative kern', '\\kern{-500em}x', false],
    ['a huge negative space', '\\hspace{-500em}x', false],
    ['a huge negative math kern', '\\mkern{-5000mu}x', false],
    ['a box lowered off the page', '\\raisebox{-500em}{x}', false],
    ['a rule lowered off the page', '\\rule[-500em]{1em}{1em}', false],
    ['a huge rule, drawn at the cap', '\\rule{5000em}{5000em}', true],
    ['a tall array', `\\begin{array}{c}${rows}\\end{array}`, true],
    ['style-like text in the source', '\\text{margin-left:-500em}', true],
    ['exactly the longest drawn', 'x + 1'.padEnd(MAX_FORMULA_LENGTH), true],
    ['one character longer', 'x + 1'.padEnd(MAX_FORMULA_LENGTH + 1), false],
    ['a macro that never stops expanding', '\\def\\a{\\a\\a}\\a', false],
  ])('%s: drawn %s', (_name, latex, drawn) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS) !== null).toBe(drawn);
  });
});

describe('formulas in the editor', () => {
  test('what the view refuses shows as marked source; a later good formula clears the mark', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, '\\kern{-500em}x');
    expect(dom.textContent).toBe('\\kern{-500em}x');
    expect(dom).toHaveAttribute('data-math-error');
    expect(dom).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
    drawEditorFormula(dom, 'x^2');
    expect(dom.querySelector('.katex')).not.toBeNull();
    expect(dom).not.toHaveAttribute('data-math-error');
    expect(dom).not.toHaveAttribute('title');
  });

  test('a formula that does not parse is still drawn by KaTeX with its error colour', () => {
    const dom = document.createElement('span');
    drawEditorFormula(dom, '\\frac{1}{2');
    expect(dom.querySelector('.katex-error')).not.toBeNull();
    expect(dom).not.toHaveAttribute('data-math-error');
  });
});

describe('the drawn box is bounded', () => {
  // Exam formulas as teachers and the service write them, long ones included.
  test.each<[string, string]>([
    ['a sum written out', 'S = ' + Array.from({ length: 100 }, (_, i) => i + 1).join(' + ')],
    ['a binomial sum', '\\sum_{k=0}^{n} \\binom{n}{k} x^k (1-x)^{n-k} = 1'],
    [
      'a 4×4 matrix',
      'A = \\begin{pmatrix} 1 & -2 & 3 & 4 \\\\ 0 & \\frac{1}{2} & 5 & -1 \\\\ 2 & 3 & \\sqrt{2} & 0 \\\\ -1 & 0 & 4 & 7 \\end{pmatrix}',
    ],
    [
      'a piecewise definition',
      'f(x) = \\begin{cases} x^2 + 1 & \\text{khi } x \\ge 0 \\\\ -x & \\text{khi } x < 0 \\end{cases}',
    ],
    [
      'a system',
      '\\left\\{ \\begin{array}{l} x + y = 3 \\\\ 2x - y = 0 \\\\ x^2 + y^2 \\le 10 \\end{array} \\right.',
    ],
    ['a continued fraction', nested('\\frac{1}{1+', 8)],
    [
      'a limit',
      '\\lim_{x \\to +\\infty} \\left( \\sqrt{x^2 + 2x + 3} - \\sqrt{x^2 - x + 1} \\right) = \\frac{3}{2}',
    ],
    [
      'an integral',
      '\\int_{0}^{\\frac{\\pi}{2}} \\frac{\\sin x \\cos x}{1 + \\sin^2 x} \\, dx = \\frac{1}{2} \\ln 2',
    ],
    ['a sentence', '\\text{Diện tích tam giác ABC bằng nửa tích hai cạnh góc vuông nhân với nhau}'],
    ['two lines', 'a = 1 \\\\ b = 2'],
    ['thirty nested roots', nested('\\sqrt{', 30)],
    ['a rule at the size cap', '\\rule{20em}{20em}'],
    ...LONG_FORMULAS,
  ])('%s is drawn', (_name, latex) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).not.toBeNull();
    expect(isFormulaTooLarge(latex)).toBe(false);
  });

  test.each<[string, string]>([
    ['a macro bomb of letters', tenfold('xxxxxxxxxx')],
    ['a macro bomb of capped spaces', '\\def\\a{\\hspace{20em}}\\def\\b{\\a\\a\\a\\a\\a}\\b x'],
    ['a macro bomb that wraps', tenfold('x+'.repeat(10))],
    ['a macro bomb of lines', tenfold('x\\\\'.repeat(5))],
    ['capped kerns adding up', '\\def\\k{\\kern-20em}\\k\\k\\k\\k\\k x'],
    ['capped raises adding up', '\\raisebox{20em}{\\raisebox{20em}{\\rule{1em}{20em}}}'],
    ['a hundred nested roots', nested('\\sqrt{', 100)],
    ['150 nested roots', nested('\\sqrt{', 150)],
    ['150 nested scripts', nested('x^{', 150)],
    // Blown up without macros: capped sizes written out, or piled up to the left.
    ['capped spaces written out', '\\hspace{20em}'.repeat(10) + 'x'],
    ['capped kerns written out', '\\kern20em'.repeat(10) + 'x'],
    ['capped rules written out', '\\rule{20em}{1em}'.repeat(10)],
    ['capped kerns back, padded', '\\kern-20em{}{}{}{}{}{}{}{}{}{}'.repeat(5) + 'x'],
    // A sentence drawn again and again by a macro.
    ['a sentence repeated by a macro', `\\def\\s{\\text{${SENTENCE}}}${'\\s'.repeat(5)}`],
  ])('%s shows as a formula error, on the page and in the editor, and is too large', (_, latex) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).toBeNull();
    const dom = document.createElement('span');
    drawEditorFormula(dom, latex);
    expect(dom).toHaveAttribute('data-math-error');
    expect(dom).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
    expect(dom.textContent).toBe(latex);
    expect(isFormulaTooLarge(latex)).toBe(true);
  });

  test.each<[string, string, boolean]>([
    ['a formula that does not parse', '\\frac{1}{2', false],
    ['the longest formula', 'x + 1'.padEnd(MAX_FORMULA_LENGTH), false],
    ['a formula too long to draw', 'x + 1'.padEnd(MAX_FORMULA_LENGTH + 1), true],
    ['a kern past the size cap', '\\kern{-21em}x', true],
  ])('%s: too large %s', (_, latex, tooLarge) => {
    expect(isFormulaTooLarge(latex)).toBe(tooLarge);
  });
});

describe('formulas whose own macros expand past what a source could hold', () => {
  const repeat = (body: string) =>
    `\\def\\a{${body}}\\def\\b{${'\\a'.repeat(10)}}\\def\\c{${'\\b'.repeat(10)}}\\c`;
  const layouts = () => [
    vi.spyOn(katex as unknown as Record<string, () => unknown>, '__renderToDomTree'),
    vi.spyOn(katex as unknown as Record<string, () => unknown>, '__renderToHTMLTree'),
  ];
  afterEach(() => vi.restoreAllMocks());

  // Laid out, each of these takes KaTeX from seconds to minutes.
  test.each<[string, string]>([
    ['a hundred copies of 1,800 letters', repeat('x'.repeat(1800))],
    ['a hundred copies of a long sum', repeat('x+'.repeat(900))],
    ['a hundred copies of a sentence', repeat(`\\text{${SENTENCE}}`)],
    [
      'copies made with \\newcommand',
      `\\newcommand{\\xa}{${'x'.repeat(200)}}\\newcommand{\\xb}{${'\\xa'.repeat(20)}}${'\\xb'.repeat(20)}`,
    ],
  ])('%s is too large and is never laid out', (_, latex) => {
    const spies = layouts();
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).toBeNull();
    const dom = document.createElement('span');
    drawEditorFormula(dom, latex);
    expect(dom).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
    expect(isFormulaTooLarge(latex)).toBe(true);
    expect(spies.map((s) => s.mock.calls.length)).toEqual([0, 0]);
  });

  test.each<[string, string]>([
    ['a macro used a few times', '\\def\\v#1{\\vec{#1}}\\v{a} + \\v{b} = \\v{c}'],
    ['a \\newcommand', '\\newcommand{\\RR}{\\mathbb{R}} x \\in \\RR'],
    ['a command that only begins like one that defines', '\\left( \\delta \\right)'],
  ])('%s is drawn', (_, latex) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).not.toBeNull();
    expect(isFormulaTooLarge(latex)).toBe(false);
  });
});

// As a draft or the service may hold them; laid out, the first took minutes and gigabytes.
const repeater = (copies: number) => `\\def\\d#1{${'#1'.repeat(copies)}}`;
const BOMBS: [name: string, latex: string][] = [
  ['31 copies three deep', `${repeater(31)}\\d{\\d{\\d{${'x'.repeat(1800)}}}}`],
  ['31 copies two deep', `${repeater(31)}\\d{\\d{${'x'.repeat(1800)}}}`],
  ['600 copies of 600 letters', `${repeater(600)}\\d{${'x'.repeat(600)}}`],
  [
    'a chain past the expansion cap',
    `\\def\\a{xxxxxxxxxx}\\def\\b{${'\\a'.repeat(10)}}\\def\\c{${'\\b'.repeat(10)}}` +
      `\\def\\e{${'\\c'.repeat(10)}}\\e`,
  ],
  ['a macro that never stops expanding', '\\def\\a{\\a\\a}\\a'],
];

describe('formulas whose macros paste more than any source holds', () => {
  test('the bombs are as long as a draft may hold', () => {
    expect(BOMBS.map(([, latex]) => latex.length)).toEqual([1884, 1880, 1814, 104, 14]);
  });

  test.each(BOMBS)('%s is refused as too large, on the page and in the editor', (_, latex) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).toBeNull();
    expect(mathErrorTitle(latex)).toBe(MATH_TOO_LARGE_TITLE);
    const dom = document.createElement('span');
    drawEditorFormula(dom, latex);
    expect(dom).toHaveAttribute('data-math-error');
    expect(dom).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
    expect(isFormulaTooLarge(latex)).toBe(true);
  });

  test.each(BOMBS)('%s is also too large before anything drew it', (_, latex) => {
    // With an invisible difference, so that no earlier drawing is remembered.
    expect(isFormulaTooLarge(`${latex} `)).toBe(true);
  });

  // Each pastes the most tokens per character of source of all of KaTeX's own macros.
  test.each([
    ['\\LaTeX', 285],
    ['\\bmod', 333],
    ['a \\iff b', 120], // eight expansions each
  ])("KaTeX's own %s, as often as the caps allow, still parses", (command, times) => {
    const latex = (command + ' ').repeat(times);
    expect(latex.length).toBeLessThanOrEqual(MAX_FORMULA_LENGTH);
    expect(() => katex.renderToString(latex, KATEX_OPTIONS)).not.toThrow();
  });

  test('macros that paste a little are drawn', () => {
    const latex = `${repeater(3)}\\d{\\d{ab}} + \\iff \\ne \\, \\pmod{p}`;
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).not.toBeNull();
  });
});

describe('the label of a formula shown as its source', () => {
  const build = katex as unknown as Record<
    '__parse' | '__renderToDomTree' | '__renderToHTMLTree',
    unknown
  >;
  afterEach(() => vi.restoreAllMocks());

  test.each<[string, string, string]>([
    ['a formula that does not parse', '\\frac{1}{2} + \\sqrt{', MATH_ERROR_TITLE],
    ['a formula drawn too wide', '\\kern{-500em}y', MATH_TOO_LARGE_TITLE],
    ['150 nested roots', nested('\\sqrt{', 150), MATH_TOO_LARGE_TITLE],
    ['a macro bomb', `${repeater(31)}\\d{\\d{${'y'.repeat(1800)}}}`, MATH_TOO_LARGE_TITLE],
  ])('%s: worked out by the drawing that refused it, not again', (_, latex, title) => {
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).toBeNull();
    const layouts = [
      vi.spyOn(katex, 'renderToString'),
      vi.spyOn(build as never, '__parse'),
      vi.spyOn(build as never, '__renderToDomTree'),
      vi.spyOn(build as never, '__renderToHTMLTree'),
    ];
    for (let mount = 0; mount < 3; mount++) expect(mathErrorTitle(latex)).toBe(title);
    expect(layouts.map((s) => s.mock.calls.length)).toEqual([0, 0, 0, 0]);
  });
});

describe('letters typed as base letter + combining mark', () => {
  // As some keyboards and pasted text give them.
  test.each<[string, string]>([
    ['text', '\\text{ca\u0323nh huye\u0302\u0300n}'],
    ['a variable', 'a\u0323 + b'],
    ['a subscript', 'S_{\\text{đa\u0301y}}'],
  ])('in %s draw as the composed letter would', (_, latex) => {
    const composed = latex.normalize('NFC');
    expect(composed).not.toBe(latex);
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).toBe(drawWithinLimits(composed, KATEX_OPTIONS));
    expect(drawWithinLimits(latex, KATEX_OPTIONS)).not.toBeNull();
    const dom = document.createElement('span');
    drawEditorFormula(dom, latex);
    expect(dom.querySelector('.katex-error')).toBeNull();
    expect(dom.querySelector('.katex')).not.toBeNull();
    expect(isFormulaTooLarge(latex)).toBe(false);
  });
});
