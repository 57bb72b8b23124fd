import { beforeAll, describe, expect, test } from 'vitest';
import { buildDocument, docParagraph, inlineRuns } from './docx-builder';
import { latexToWordMath } from './latex-to-word-math';
import { all, mathShape, openDocx } from './testing/docx-package';
import { FORMULA_CASES } from './testing/formula-cases';

// Each formula's equation, read back from a built document.
const CONVERTED = FORMULA_CASES;

// Formulas the walker does not take: printed red and counted by the document builder.
const REFUSED = [
  '\\begin{aligned}a&=b\\end{aligned}',
  '\\begin{gathered}a\\\\b\\end{gathered}',
  // A table of signs: a Word matrix draws no rules.
  '\\begin{array}{c|cc} x & 0 & 1 \\\\ \\hline y & + & - \\end{array}',
  '\\begin{array}{|c|} 1 \\end{array}',
  '\\begin{pmatrix}\\end{pmatrix}',
  '\\frac{1}{',
  '\\unknowncommand{x}',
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
