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
  /** The same equations as written. */
  xml: string[];
  /** Which of them end with an operator written as text. */
  endings: (string | null)[];
  /** The sizes its runs are set at (half-points), when any is. */
  sizes: number[];
  /** The lines of each stack (a one-column Word matrix), each as the text of its runs. */
  stacks: string[][];
  /** Whether every line of a stack after its first opens with a text run. */
  opensWithText: boolean;
  /** How the stacks' column is aligned. */
  align: (string | null)[];
  /** What holds each stack: a root, a delimiter, a fraction's part, the equation. */
  within: string[];
  failures: number;
}

const HOLDERS = new Set(['m:rad', 'm:d', 'm:num', 'm:den', 'm:m', 'm:oMath']);

const textOfRuns = (el: Element) =>
  all(el, 'm:t')
    .map((t) => t.textContent)
    .join('');

/**
 * How one formula prints in the text column and in a step cell of the lesson plan, and in a
 * column wide enough for it whole.
 */
async function printed(latex: string): Promise<{ column: Printed; cell: Printed; wide: Printed }> {
  const ctx = createBuildContext();
  const para = (c: BuildContext) =>
    richDocToParagraphs(parseMarkdownLite(`Cho $${latex}$ rồi giải.`), c);
  const children = [
    ...para({ ...ctx, width: Number.MAX_SAFE_INTEGER }),
    ...para(ctx),
    docTable([[{ children: para(inTableContext(ctx, 4550)) }, { children: [] }]], {
      bordered: true,
      columnWidths: [4550, 4550],
    }),
  ];
  const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
  const body = all(pkg.xml('word/document.xml'), 'w:body')[0];
  const [wide, column, cell] = all(body, 'w:p')
    .filter((p) => all(p, 'm:oMath').length > 0)
    .map((p): Printed => {
      const equations = all(p, 'm:oMath');
      const stacks = all(p, 'm:m');
      return {
        equations: equations.map(textOfRuns),
        xml: equations.map((m) => new XMLSerializer().serializeToString(m)),
        endings: equations.map((m) => {
          const last = all(m, 'm:r').at(-1);
          return last && all(last, 'm:nor').length > 0 ? all(last, 'm:t')[0].textContent : null;
        }),
        sizes: [...new Set(all(p, 'm:r').map((r) => Number(val(r, 'w:sz') ?? 0)))].filter(Boolean),
        stacks: stacks.map((m) => all(m, 'm:mr').map(textOfRuns)),
        opensWithText: stacks.every((m) =>
          all(m, 'm:mr')
            .slice(1)
            .every((line) => all(all(line, 'm:r')[0], 'm:nor').length > 0),
        ),
        align: stacks.map((m) => val(m, 'm:mcJc')),
        within: stacks.map((m) => {
          let holder = m.parentElement;
          while (holder && !HOLDERS.has(holder.nodeName)) holder = holder.parentElement;
          return holder?.nodeName ?? '';
        }),
        failures: ctx.counter.failures,
      };
    });
  return { column, cell, wide };
}

const [sentence, sum, factors, equivalences] = BREAKING_FORMULAS.map(([, latex]) => latex);
const [, radicand, group, brackets] = LONG_FORMULAS.map(([, latex]) => latex);
const opens = (s: string) => s.split('(').length;
const closes = (s: string) => s.split(')').length;

describe('a formula wider than its column prints as several equations', () => {
  test.each([
    ['a fraction', '\\frac{x^2 - 1}{\\sqrt{x + 1}}'],
    ['an equation with a word', "y' = 3x^2 - 6x = 0 \\Leftrightarrow x = 0 \\text{ hoặc } x = 2"],
    ['a distance in space', '\\sqrt{(x_B - x_A)^2 + (y_B - y_A)^2 + (z_B - z_A)^2}'],
    ['a sum', '\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}'],
    ['a piecewise definition', 'f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}'],
    [
      'an angle between two vectors',
      '\\cos \\varphi = \\frac{|a_1 b_1 + a_2 b_2 + a_3 b_3|}' +
        '{\\sqrt{a_1^2 + a_2^2 + a_3^2} \\cdot \\sqrt{b_1^2 + b_2^2 + b_3^2}}',
    ],
    ['a squared bracket', '(a + b)^2 = a^2 + 2ab + b^2'],
  ])('%s that fits is written exactly as converted, one equation', async (_, latex) => {
    const { column, cell, wide } = await printed(latex);
    for (const p of [column, cell]) {
      expect(p.equations).toHaveLength(1);
      expect(p.sizes).toEqual([]);
      expect(p.xml).toEqual(wide.xml);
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
});

describe('what cannot break is stacked within its column', () => {
  const solid = (s: string) => s.replace(/\s+/gu, '');

  test.each([
    ['a 40-term radicand', radicand, 'm:rad'],
    ['a 40-term group in braces', group, 'm:oMath'],
    ['a 40-term group in \\left( \\right)', brackets, 'm:d'],
    ['a fraction over a 40-term sum', `\\frac{1}{${radicand.slice(6, -1)}}`, 'm:den'],
    ['a 40-term group in plain brackets', `T = (${radicand.slice(6, -1)})^2`, 'm:d'],
  ])(
    '%s: its lines one under the other, each opening with its operator',
    async (_, latex, within) => {
      const { column, cell, wide } = await printed(latex);
      expect(wide.stacks).toEqual([]);
      for (const p of [column, cell]) {
        expect(p.failures).toBe(0);
        // A real equation at the document's size, its characters all there and in order.
        expect(p.sizes).toEqual([]);
        expect(solid(p.equations.join(''))).toBe(solid(wide.equations.join('')));
        expect(p.within).toEqual([within]);
        const [lines] = p.stacks;
        expect(lines.length).toBeGreaterThan(1);
        expect(lines.slice(1).every((line) => /^[+−]/u.test(line))).toBe(true);
        expect(p.opensWithText).toBe(true);
        expect(p.align).toEqual(['left']);
        for (const line of lines) expect(opens(line)).toBe(closes(line));
      }
      // The narrower the column, the more lines, of about even width.
      const [columnLines] = column.stacks;
      const [cellLines] = cell.stacks;
      expect(cellLines.length).toBeGreaterThan(columnLines.length);
      const lengths = cellLines.slice(0, -1).map((line) => solid(line).length);
      expect(Math.max(...lengths)).toBeLessThan(2 * Math.min(...lengths));
    },
  );

  test('a root inside a stacked group is stacked in turn', async () => {
    const inner = Array.from({ length: 30 }, (_, i) => `a_{${i + 1}}`).join(' + ');
    const { cell, wide } = await printed(`\\left( 1 + \\sqrt{${inner}} \\right)`);
    expect(cell.sizes).toEqual([]);
    expect(cell.stacks.length).toBeGreaterThan(0);
    expect(solid(cell.equations.join(''))).toBe(solid(wide.equations.join('')));
  });

  const terms = (n: number, term: (i: number) => string) =>
    Array.from({ length: n }, (_, i) => term(i + 1)).join(' + ');
  test.each([
    [
      'a long case of a piecewise definition',
      `f(x) = \\begin{cases} ${terms(24, (i) => `a_{${i}} x^{${i}}`)} & x \\ge 0 \\\\ ` +
        '0 & x < 0 \\end{cases}',
      // Its lines in the table's cell.
      ['m:d', 'm:m'],
    ],
    [
      'a long fraction among the alternatives of a solution',
      `\\left[ \\begin{array}{l} x = \\dfrac{${terms(24, (i) => `a_{${i}}`)}}{2} \\\\ ` +
        'x = 1 \\end{array} \\right.',
      // Its lines in the numerator, with x = beside the fraction.
      ['m:d', 'm:num'],
    ],
  ])('%s is stacked within its table', async (_, latex, within) => {
    const { column, cell, wide } = await printed(latex);
    expect(wide.stacks).toHaveLength(1);
    for (const p of [column, cell]) {
      expect(p.failures).toBe(0);
      expect(p.sizes).toEqual([]);
      expect(solid(p.equations.join(''))).toBe(solid(wide.equations.join('')));
      expect(p.within).toEqual(within);
      expect(p.stacks[1].length).toBeGreaterThan(1);
    }
  });

  test('a long list in braces is stacked, each line ending with its separator', async () => {
    const pairs = Array.from(
      { length: 36 },
      (_, i) => `(${(i % 6) + 1}; ${Math.floor(i / 6) + 1})`,
    );
    const { column, cell, wide } = await printed(`\\Omega = \\{${pairs.join(', ')}\\}`);
    for (const p of [column, cell]) {
      expect(p.failures).toBe(0);
      expect(p.sizes).toEqual([]);
      // The braces, grown to the lines' height, are the delimiter's own.
      expect(solid(p.equations.join(''))).toBe(
        solid(wide.equations.join('')).replace(/[{}]/gu, ''),
      );
      expect(p.within).toEqual(['m:d']);
      const [lines] = p.stacks;
      expect(lines.length).toBeGreaterThan(1);
      expect(lines.slice(0, -1).every((line) => line.endsWith(','))).toBe(true);
      expect(lines.every((line) => line.startsWith('('))).toBe(true);
      expect(p.opensWithText).toBe(false);
    }
  });

  test('what cannot be stacked, a wide matrix, is set smaller for Word', async () => {
    const row = Array.from({ length: 30 }, (_, i) => i + 100).join(' & ');
    const { column, cell } = await printed(
      `A = \\begin{pmatrix} ${row} \\\\ ${row} \\end{pmatrix}`,
    );
    expect(column.sizes).toHaveLength(1);
    expect(cell.sizes[0]).toBeLessThan(column.sizes[0]);
  });
});
