import { describe, expect, test } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
import {
  BREAKING_FORMULAS,
  LOG_CHAIN,
  LONG_FORMULAS,
  TEXT_SENTENCE,
} from '../richdoc/testing/long-formulas';
import {
  buildDocument,
  createBuildContext,
  docTable,
  inTableContext,
  type BuildContext,
} from './docx-builder';
import { LEAST_SIZE } from './equation-lines';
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
  /** The text between each two equations; `BREAK` for a line break. */
  joins: string[];
  /** Whether the first equation is set on the line of the text before it (no break between). */
  besideText: boolean;
  failures: number;
}

const BREAK = '⏎';
const HOLDERS = new Set(['m:rad', 'm:d', 'm:num', 'm:den', 'm:m', 'm:oMath']);

const textOfRuns = (el: Element) =>
  all(el, 'm:t')
    .map((t) => t.textContent)
    .join('');

/**
 * How one formula prints in the text column and in a step cell of the lesson plan, and in a
 * column wide enough for it whole.
 */
async function printed(
  latex: string,
): Promise<{ column: Printed; cell: Printed; wide: Printed; option: Printed }> {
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
    // An option's cell of a row of four.
    docTable([[{ children: para(inTableContext(ctx, 2338)) }, { children: [] }]], {
      bordered: false,
      columnWidths: [2338, 7017],
    }),
  ];
  const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
  const body = all(pkg.xml('word/document.xml'), 'w:body')[0];
  const [wide, column, cell, option] = all(body, 'w:p')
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
        joins: Array.from(p.children)
          .map((c) =>
            c.nodeName === 'm:oMath' ? '\n' : all(c, 'w:br').length > 0 ? BREAK : c.textContent,
          )
          .join('')
          .split('\n')
          .slice(1, -1),
        besideText: !Array.from(p.children)
          .slice(
            0,
            Array.from(p.children).findIndex((c) => c.nodeName === 'm:oMath'),
          )
          .some((c) => all(c, 'w:br').length > 0),
        failures: ctx.counter.failures,
      };
    });
  return { column, cell, wide, option };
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

  /** The first line beside the text before it; each line after it after a line break. */
  const linesAfter = (p: Printed, beside = true) => {
    expect(p.besideText).toBe(beside);
    expect(p.joins.every((j) => j === BREAK)).toBe(true);
    return p.equations;
  };

  test('a sentence in \\text: its first line beside the text, then an equation a line', async () => {
    const { column, cell } = await printed(sentence);
    const words = (e: string) => e.trim().split(/\s+/u).length;
    for (const [p, count] of [
      [column, 3],
      [cell, 5],
    ] as const) {
      expect(p.equations).toHaveLength(count);
      expect(p.equations.join(' ').replace(/\s+/gu, ' ')).toBe(TEXT_SENTENCE);
      const lines = linesAfter(p);
      expect(lines.slice(0, -1).every((e) => words(e) >= 5)).toBe(true);
    }
  });

  test.each([
    ['a sum', sum, 5, 10, '+'],
    ['a chain of factors', factors, 2, 5, '⋅'],
    ['a chain of equivalences', equivalences, 2, 5, '⇔'],
  ])(
    '%s: cut after its operators only where a line ends, brackets whole',
    async (_, latex, columnCount, cellCount, operator) => {
      const { column, cell } = await printed(latex);
      for (const [p, count] of [
        [column, columnCount],
        [cell, cellCount],
      ] as const) {
        expect(p.failures).toBe(0);
        expect(p.equations).toHaveLength(count);
        linesAfter(p);
        // Each ends with its operator as text (LibreOffice reads a trailing sign as a sum
        // missing its term), the last with none; none begins with a relation.
        expect(p.endings.at(-1)).toBeNull();
        expect(p.endings.slice(0, -1).every((e) => e !== null && e.startsWith(' '))).toBe(true);
        expect(p.equations.every((e) => !/^[=⇔]/u.test(e))).toBe(true);
        for (const e of p.equations) expect(opens(e)).toBe(closes(e));
      }
      expect(cell.endings.map((e) => e?.trim())).toContain(operator);
    },
  );

  const product = (n: number, sign: string) =>
    Array.from({ length: n }, (_, i) => `(x ${sign} ${i + 1})`).join('');
  test.each([
    ['a product of 30 factors', `${product(30, '-')} = 0`],
    ['a run of 40 factors', product(40, '+')],
  ])('%s breaks between its factors, each line opening with one', async (_, latex) => {
    const { column, cell, option, wide } = await printed(latex);
    for (const p of [column, cell, option]) {
      expect(p.failures).toBe(0);
      // At the document's size, nothing added, every factor whole.
      expect(p.sizes).toEqual([]);
      expect(p.equations.join('').replace(/\s/gu, '')).toBe(wide.equations[0]);
      expect(p.equations.length).toBeGreaterThan(1);
      for (const e of p.equations) {
        expect(e.trim()).toMatch(/^\(x[−+]\d+\)/u);
        expect(opens(e)).toBe(closes(e));
      }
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
    expect(cell.equations.map((e) => e.replace(/\s+/gu, ' '))).toEqual([
      'I =',
      '01x2+x3+x4+x5+x6+x7+x8+x9 dx +',
      'k=1nk+x2+x3+x4+x5+x6+x7+x8 +',
      'x9',
    ]);
  });

  test('a chain in a cell: as much on each line as fits, each line ended by a break', async () => {
    const { cell } = await printed(LOG_CHAIN);
    expect(cell.equations).toEqual([
      'log3(x2−4x+3)=1 +',
      'log3(x−1)⇔log3(x2−4x+3) =',
      'log3(3x−3)⇔x2−4x+3=3x−3 ⇔',
      'x2−7x+6=0⇔x=6',
    ]);
    linesAfter(cell);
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

  test.each([
    ['a 2×30 matrix', 30, 2],
    ['a 3×8 matrix', 8, 3],
  ])('what cannot be stacked, %s, is set smaller for Word, never below 8 pt', async (_, n, m) => {
    const row = Array.from({ length: n }, (_, i) => i + 100).join(' & ');
    const rows = Array.from({ length: m }, () => row).join(' \\\\ ');
    const { column, cell, option } = await printed(`A = \\begin{pmatrix} ${rows} \\end{pmatrix}`);
    for (const p of [column, cell, option]) {
      expect(p.sizes.length).toBeLessThanOrEqual(1);
      expect(p.sizes.every((size) => size >= LEAST_SIZE && size < 26)).toBe(true);
    }
    expect(option.sizes).toEqual([LEAST_SIZE]);
  });
});
