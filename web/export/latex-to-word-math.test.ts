import { beforeAll, describe, expect, test } from 'vitest';
import { buildDocument, docParagraph, inlineRuns } from './docx-builder';
import { latexToWordMath } from './latex-to-word-math';
import { all, mathShape, openDocx } from './testing/docx-package';

// Each formula's equation, read back from a built document. Runs are quoted; `nor` marks a
// run of ordinary text, `sty` an upright name.
const CONVERTED: [string, string][] = [
  ['\\frac{a}{b}', 'f(num("a") den("b"))'],
  ['x^2', 'sSup(e("x") sup("2"))'],
  ['x_1', 'sSub(e("x") sub("1"))'],
  ['x_i^2', 'sSubSup(e("x") sub("i") sup("2"))'],
  ['\\sqrt{x}', 'rad{degHide=1}(deg() e("x"))'],
  ['\\sqrt[3]{x}', 'rad(deg("3") e("x"))'],
  ['\\sum_{i=1}^{n} i', 'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e()) "i"'],
  [
    '\\displaystyle\\sum_{i=1}^{n} i',
    'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e()) "i"',
  ],
  ['\\prod_{k=1}^n k', 'nary{chr=∏ limLoc=undOvr}(sub("k" "=" "1") sup("n") e()) "k"'],
  ['\\sum^{n} a', 'nary{chr=∑ limLoc=undOvr subHide=1}(sub() sup("n") e()) "a"'],
  // The thin space makes no run.
  ['\\int_0^1 f(x)\\,dx', 'nary{limLoc=subSup}(sub("0") sup("1") e()) "f" "(" "x" ")" "d" "x"'],
  ['\\int f', '"∫" "f"'],
  ['\\int^{1} f', 'nary{limLoc=subSup subHide=1}(sub() sup("1") e()) "f"'],
  ['\\vec{u}', 'acc{chr=⃗}(e("u"))'],
  ['\\overrightarrow{AB}', 'acc{chr=⃗}(e("A" "B"))'],
  ['\\bar{x}', 'acc{chr=̅}(e("x"))'],
  ['\\hat{x}', 'acc{chr=̂}(e("x"))'],
  ['\\tilde{x}', 'acc{chr=̃}(e("x"))'],
  ['\\dot{x}', 'acc{chr=̇}(e("x"))'],
  ['\\ddot{x}', 'acc{chr=̈}(e("x"))'],
  ['\\overline{AB}', 'bar{pos=top}(e("A" "B"))'],
  ['\\overset{t}{=}', 'limUpp(e("=") lim("t"))'],
  ['\\underset{a}{x}', 'limLow(e("x") lim("a"))'],
  ['\\overset{\\frown}{AB}', 'limUpp(e("A" "B") lim("⌢"))'],
  ['\\mathbb{R}', '"ℝ"'],
  ['\\mathbb{N}^*', 'sSup(e("ℕ") sup("∗"))'],
  ['\\mathbb{P}', '"P"'],
  ['\\lim_{x \\to 0} x', 'limLow(e(sty"lim") lim("x" "→" "0")) "x"'],
  ['\\max_{x} f', 'limLow(e(sty"max") lim("x")) "f"'],
  ['\\sin x', 'sty"sin" "x"'],
  ['\\left( \\frac{1}{2} \\right)', 'd{begChr=( endChr=) grow=1}(e(f(num("1") den("2"))))'],
  ['(x)', '"(" "x" ")"'],
  // A script on a closing bracket belongs to the bracket; a half-open interval pairs two
  // different brackets; a bracket left open or closed alone still makes one object.
  ['x(12 - 2x)^2', '"x" sSup(e(d{begChr=( endChr=) grow=1}(e("12" "−" "2" "x"))) sup("2"))'],
  [
    '((x+1)^2 + 1)^3',
    'sSup(e(d{begChr=( endChr=) grow=1}(e(sSup(e(d{begChr=( endChr=) grow=1}(e("x" "+" "1"))) sup("2")) "+" "1"))) sup("3"))',
  ],
  ['(a+b)_{n}^{2}', 'sSubSup(e(d{begChr=( endChr=) grow=1}(e("a" "+" "b"))) sub("n") sup("2"))'],
  ['[1; 3)', 'd{begChr=[ endChr=) grow=1}(e("1" ";" "3"))'],
  ['f(x) + (x', '"f" "(" "x" ")" "+" d{begChr=( endChr= grow=1}(e("x"))'],
  ['x)^2', 'sSup(e(d{begChr= endChr=) grow=1}(e("x"))) sup("2"))'],
  ['\\left| x \\right|', 'd{begChr=| endChr=| grow=1}(e("x"))'],
  ['\\left\\| x \\right\\|', 'd{begChr=‖ endChr=‖ grow=1}(e("x"))'],
  ['\\left[ 0; 1 \\right)', 'd{begChr=[ endChr=) grow=1}(e("0" ";" "1"))'],
  [
    'f(x)=\\begin{cases} x & x>0 \\\\ -x & x\\le 0 \\end{cases}',
    '"f" "(" "x" ")" "=" d{begChr={ endChr= grow=1}(e(eqArr(e("x" "&" "x" ">" "0") e("−" "x" "&" "x" "≤" "0"))))',
  ],
  // Text in a formula: one run, letters composed, never marks stacked over letters.
  ['\\text{diện tích đáy}', 'nor"diện tích đáy"'],
  ['S_{\\text{đáy}} = \\text{Diện tích}', 'sSub(e("S") sub(nor"đáy")) "=" nor"Diện tích"'],
  ['\\text{ẤẦẨẪẬ ắằẳẵặ ÍÌỈĨỊ ýỳỷỹỵ}', 'nor"ẤẦẨẪẬ ắằẳẵặ ÍÌỈĨỊ ýỳỷỹỵ"'],
  ['\\textbf{Trường}', 'nor"Trường"'],
  ['', ''],
];

// Formulas the walker does not take: printed red and counted by the document builder.
const REFUSED = [
  '\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}',
  '\\begin{aligned}a&=b\\end{aligned}',
  '\\frac{1}{',
  '\\unknowncommand{x}',
  '\\begin{array}{cc}1&2\\end{array}',
  '\\displaystyle \\bigcup_{i=1}^n A_i',
  'x^2^3',
];

describe('formula conversion', () => {
  let shapes: string[];

  beforeAll(async () => {
    const counter = { failures: 0 };
    const bytes = await buildDocument({
      title: 'Công thức',
      orientation: 'portrait',
      children: CONVERTED.map(([latex]) => docParagraph(inlineRuns([{ latex }], counter))),
    });
    expect(counter.failures).toBe(0);
    const body = all(openDocx(bytes).xml('word/document.xml'), 'w:body')[0];
    shapes = all(body, 'w:p').map((p) => {
      const math = all(p, 'm:oMath');
      expect(math).toHaveLength(1);
      return mathShape(math[0]);
    });
  });

  test.each(CONVERTED.map(([latex, shape], i) => [latex, shape, i] as const))(
    '%s',
    (latex, shape, i) => {
      expect(latexToWordMath(latex).ok).toBe(true);
      expect(shapes[i]).toBe(shape);
    },
  );

  test.each(REFUSED)('%s is not converted and keeps its source', (latex) => {
    expect(latexToWordMath(latex)).toEqual({ ok: false, latex });
  });

  test('a broken formula never throws, whatever it holds', () => {
    for (const latex of [
      '\\',
      '{',
      '}',
      '^',
      '\\begin{cases}',
      '$x$',
      '\\href{x}{y}',
      'a'.repeat(5000),
    ]) {
      expect(() => latexToWordMath(latex)).not.toThrow();
    }
  });

  test('piecewise rows beyond what Word takes fail the formula', () => {
    const rows = (n: number) =>
      `\\begin{cases}${Array.from({ length: n }, (_, i) => `${i} & x=${i}`).join('\\\\')}\\end{cases}`;
    expect(latexToWordMath(`f=${rows(64)}`).ok).toBe(true);
    expect(latexToWordMath(`f=${rows(65)}`).ok).toBe(false);
  });
});
