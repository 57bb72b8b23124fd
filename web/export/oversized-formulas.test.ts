import katex from 'katex';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { clearFormulaCache, renderFormula } from '../richdoc/formula-drawing';
import { MAX_FORMULA_SIZE_EM } from '../richdoc/formula-limits';
import { parseMarkdownLite } from '../richdoc/markup';
import { LONG_FORMULAS, SENTENCE } from '../richdoc/testing/long-formulas';
import { buildDocument, createBuildContext, FORMULA_FAILURE_COLOR } from './docx-builder';
import { richDocToParagraphs } from './rich-doc-to-docx';
import { all, openDocx, val } from './testing/docx-package';

const nested = (open: string, n: number) => open.repeat(n) + 'x' + '}'.repeat(n);
const macroBomb =
  '\\def\\a{xxxxxxxxxx}\\def\\b{\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a}\\def\\c{\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b}\\c';

/** The formulas of one paragraph as Word shows them: equations, and failures in red. */
async function wordFormulas(latex: string[]) {
  const ctx = createBuildContext();
  const markup = `Cho ${latex.map((l) => `$${l}$`).join(' và ')}.`;
  const children = richDocToParagraphs(parseMarkdownLite(markup), ctx);
  const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
  const body = pkg.xml('word/document.xml');
  const red = all(body, 'w:r').filter((r) => val(r, 'w:color') === FORMULA_FAILURE_COLOR);
  return {
    failures: ctx.counter.failures,
    equations: all(body, 'm:oMath').length,
    red: red.map((r) => r.textContent),
  };
}

describe('formulas too large for the page fail in Word as well', () => {
  test('a macro bomb and 150 nested roots print as red source and are counted', async () => {
    const roots = nested('\\sqrt{', 150);
    expect(await wordFormulas(['x^2', macroBomb, roots])).toEqual({
      failures: 2,
      equations: 1,
      red: [macroBomb, roots],
    });
  });

  test('macros that paste their argument over and over print as red source and are counted', async () => {
    const repeater = (copies: number) => `\\def\\d#1{${'#1'.repeat(copies)}}`;
    const bombs = [
      `${repeater(31)}\\d{\\d{\\d{${'x'.repeat(1800)}}}}`,
      `${repeater(31)}\\d{\\d{${'x'.repeat(1800)}}}`,
      `${repeater(600)}\\d{${'x'.repeat(600)}}`,
      // Letters of a Vietnamese word reach the conversion as text, unlike on the page.
      `${repeater(31)}\\d{\\d{\\d{${'đáy'.repeat(600)}}}}`,
    ];
    expect(await wordFormulas(['x^2', ...bombs])).toEqual({
      failures: bombs.length,
      equations: 1,
      red: bombs,
    });
  });

  test('long exam formulas still become equations', async () => {
    const formulas = [
      'f(x) = \\begin{cases} x^2 + 1 & \\text{khi } x \\ge 0 \\\\ -x & \\text{khi } x < 0 \\end{cases}',
      nested('\\frac{1}{1+', 8),
      '\\sum_{k=0}^{n} \\binom{n}{k} x^k (1-x)^{n-k} = 1',
    ];
    expect(await wordFormulas(formulas)).toEqual({ failures: 0, equations: 3, red: [] });
    // Wider than the page: a few equations, each a line or less.
    const sum = 'S = ' + Array.from({ length: 100 }, (_, i) => i + 1).join(' + ');
    const printed = await wordFormulas([sum]);
    expect(printed).toMatchObject({ failures: 0, red: [] });
    expect(printed.equations).toBeGreaterThan(1);
    expect(printed.equations).toBeLessThan(30);
  });

  test.each(LONG_FORMULAS)('%s, wider than the page, prints as equations', async (_, latex) => {
    const printed = await wordFormulas([latex]);
    expect(printed).toMatchObject({ failures: 0, red: [] });
    expect(printed.equations).toBeGreaterThan(0);
  });

  test('a sentence in \\text keeps all its words', async () => {
    const ctx = createBuildContext();
    const children = richDocToParagraphs(parseMarkdownLite(`$\\text{${SENTENCE}}$`), ctx);
    const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
    const words = all(pkg.xml('word/document.xml'), 'm:oMath').map((math) =>
      all(math, 'm:t')
        .map((t) => t.textContent)
        .join(''),
    );
    expect(words.join(' ').replace(/\s+/gu, ' ').trim()).toBe(SENTENCE);
  });

  const deep = (open: string, close: string, n: number) => open.repeat(n) + 'x' + close.repeat(n);
  test.each([
    ['115 plain brackets', deep('(', ')', 115)],
    ['120 brackets in \\left( \\right)', deep('\\left(', '\\right)', 120)],
    ['41 plain brackets', deep('(', ')', 41)],
    ['14 accents on roots of brackets', deep('\\vec{\\sqrt{(', ')}}', 14)],
  ])(
    'a formula nested deeper than LibreOffice reads, %s, prints as red source',
    async (_, latex) => {
      expect(await wordFormulas(['x^2', latex])).toEqual({
        failures: 1,
        equations: 1,
        red: [latex],
      });
    },
  );

  test.each([
    ['40 plain brackets', deep('(', ')', 40)],
    ['13 accents on roots of brackets', deep('\\vec{\\sqrt{(', ')}}', 13)],
  ])('a formula nested as deep as any document reads, %s, is an equation', async (_, latex) => {
    expect(await wordFormulas([latex])).toEqual({ failures: 0, equations: 1, red: [] });
  });
});

describe('formulas as the page draws them', () => {
  afterEach(() => vi.restoreAllMocks());

  test('a formula the page has drawn is not laid out again, one it has not only once', async () => {
    clearFormulaCache();
    const shown = '\\frac{x^2 - 1}{\\sqrt{x + 1}}';
    renderFormula(shown);
    const build = katex as unknown as Record<'__renderToDomTree' | '__renderToHTMLTree', unknown>;
    const layouts = [
      vi.spyOn(katex, 'renderToString'),
      vi.spyOn(build as never, '__renderToDomTree'),
      vi.spyOn(build as never, '__renderToHTMLTree'),
    ];
    expect(await wordFormulas([shown])).toMatchObject({ failures: 0, equations: 1 });
    expect(layouts.map((s) => s.mock.calls.length)).toEqual([0, 0, 0]);
    expect(await wordFormulas(['\\lim_{x \\to 0} x'])).toMatchObject({ equations: 1 });
    expect(layouts.map((s) => s.mock.calls.length)).toEqual([0, 1, 0]);
  });

  // The second reaches KaTeX with its word as text letters, unlike on the page.
  test.each(['a\\hspace{50em}b', 'S_{đáy}\\hspace{50em}b'])(
    "a size beyond the page's cap comes out at the cap, as the page shows it: %s",
    async (latex) => {
      const ctx = createBuildContext();
      const children = richDocToParagraphs(parseMarkdownLite(`$${latex}$`), ctx);
      const pkg = openDocx(await buildDocument({ title: 't', orientation: 'portrait', children }));
      const text = all(pkg.xml('word/document.xml'), 'm:t')
        .map((t) => t.textContent)
        .join('');
      expect(ctx.counter.failures).toBe(0);
      expect(text.match(/\u2003/gu)).toHaveLength(MAX_FORMULA_SIZE_EM);
    },
  );
});
