import { describe, expect, test } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
import { BREAKING_FORMULAS, LONG_FORMULAS, TEXT_SENTENCE } from '../richdoc/testing/long-formulas';
import {
  buildDocument,
  createBuildContext,
  docTable,
  inTableContext,
  type BuildContext,
} from './docx-builder';
import { richDocToParagraphs } from './rich-doc-to-docx';
import { all, openDocx, val } from './testing/docx-package';

interface Printed {
  /** The equations of the paragraph, each as the text of its runs. */
  equations: string[];
  /** Which of them end with an operator written as text. */
  endings: (string | null)[];
  /** The sizes its runs are set at (half-points), when any is. */
  sizes: number[];
  failures: number;
}

/** How one formula prints in the text column and in a step cell of the lesson plan. */
async function printed(latex: string): Promise<{ column: Printed; cell: Printed }> {
  const ctx = createBuildContext();
  const para = (c: BuildContext) =>
    richDocToParagraphs(parseMarkdownLite(`Cho $${latex}$ rồi giải.`), c);
  const children = [
    ...para(ctx),
    docTable([[{ children: para(inTableContext(ctx, 4550)) }, { children: [] }]], {
      bordered: true,
      columnWidths: [4550, 4550],
    }),
  ];
  const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
  const body = all(pkg.xml('word/document.xml'), 'w:body')[0];
  const [column, cell] = all(body, 'w:p')
    .filter((p) => all(p, 'm:oMath').length > 0)
    .map((p): Printed => {
      const equations = all(p, 'm:oMath');
      return {
        equations: equations.map((m) =>
          all(m, 'm:t')
            .map((t) => t.textContent)
            .join(''),
        ),
        endings: equations.map((m) => {
          const last = all(m, 'm:r').at(-1);
          return last && all(last, 'm:nor').length > 0 ? all(last, 'm:t')[0].textContent : null;
        }),
        sizes: [...new Set(all(p, 'm:r').map((r) => Number(val(r, 'w:sz') ?? 0)))].filter(Boolean),
        failures: ctx.counter.failures,
      };
    });
  return { column, cell };
}

const [sentence, sum, factors, equivalences] = BREAKING_FORMULAS.map(([, latex]) => latex);
const [, radicand] = LONG_FORMULAS.map(([, latex]) => latex);
const opens = (s: string) => s.split('(').length;
const closes = (s: string) => s.split(')').length;

describe('a formula wider than its column prints as several equations', () => {
  test.each([
    ['a fraction', '\\frac{x^2 - 1}{\\sqrt{x + 1}}'],
    ['an equation with a word', "y' = 3x^2 - 6x = 0 \\Leftrightarrow x = 0 \\text{ hoặc } x = 2"],
    ['a distance in space', '\\sqrt{(x_B - x_A)^2 + (y_B - y_A)^2 + (z_B - z_A)^2}'],
    ['a sum', '\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}'],
    ['a piecewise definition', 'f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}'],
  ])('%s that fits stays one equation, at the document size', async (_, latex) => {
    const { column, cell } = await printed(latex);
    for (const p of [column, cell]) {
      expect(p.equations).toHaveLength(1);
      expect(p.sizes).toEqual([]);
    }
  });

  test('a sentence in \\text: an equation for each word', async () => {
    const { column, cell } = await printed(sentence);
    for (const p of [column, cell]) expect(p.equations.join(' ')).toBe(TEXT_SENTENCE);
  });

  test.each([
    ['a sum', sum, 41, '+'],
    ['a chain of factors', factors, 17, '⋅'],
    ['a chain of equivalences', equivalences, 18, '⇔'],
  ])('%s: an equation after each operator, brackets whole', async (_, latex, count, operator) => {
    const { column, cell } = await printed(latex);
    expect(cell.equations).toHaveLength(count);
    for (const p of [column, cell]) {
      expect(p.failures).toBe(0);
      // Each ends with its operator as text (LibreOffice reads a trailing sign as a sum missing
      // its term), the last with none; none begins with a relation.
      expect(p.endings.at(-1)).toBeNull();
      expect(p.endings.slice(0, -1).every((e) => e !== null && e.startsWith(' '))).toBe(true);
      expect(p.endings).toContain(` ${operator}`);
      expect(p.equations.every((e) => !/^[=⇔]/u.test(e))).toBe(true);
      for (const e of p.equations) expect(opens(e)).toBe(closes(e));
    }
  });

  test('a formula that fits the text column but not a cell is cut in the cell only', async () => {
    const latex =
      'S_{xq} = 2 \\pi r h = 2 \\cdot 3{,}14 \\cdot 5 \\cdot 10 = 314 \\text{ cm}^2, \\quad ' +
      'V = \\pi r^2 h = 3{,}14 \\cdot 25 \\cdot 10 = 785 \\text{ cm}^3';
    const { column, cell } = await printed(latex);
    expect(column.equations).toHaveLength(1);
    expect(cell.equations.length).toBeGreaterThan(1);
    expect(cell.equations.join('').replace(/\s/gu, '')).toBe(
      column.equations[0].replace(/\s/gu, ''),
    );
  });

  test("an integral keeps its operand up to its differential; a sum's ends at its sign", async () => {
    const terms = Array.from({ length: 8 }, (_, i) => `x^{${i + 2}}`).join(' + ');
    const { cell } = await printed(`I = \\int_0^1 ${terms} \\, dx + \\sum_{k=1}^{n} k + ${terms}`);
    expect(cell.equations[1]).toMatch(/^01x2\+x3.*x9\s*dx \+$/u);
    expect(cell.equations[2]).toBe('k=1nk +');
  });

  test('a stretch that cannot break is set smaller, to its column', async () => {
    const { column, cell } = await printed(radicand);
    expect(column.equations).toHaveLength(1);
    expect(cell.equations).toHaveLength(1);
    expect(column.sizes).toHaveLength(1);
    expect(cell.sizes).toHaveLength(1);
    expect(cell.sizes[0]).toBeLessThan(column.sizes[0]);
    expect(column.sizes[0]).toBeLessThan(26);
  });
});
