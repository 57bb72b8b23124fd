import { describe, expect, test } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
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

  test('long exam formulas still become equations', async () => {
    const formulas = [
      'S = ' + Array.from({ length: 100 }, (_, i) => i + 1).join(' + '),
      'f(x) = \\begin{cases} x^2 + 1 & \\text{khi } x \\ge 0 \\\\ -x & \\text{khi } x < 0 \\end{cases}',
      nested('\\frac{1}{1+', 8),
      '\\sum_{k=0}^{n} \\binom{n}{k} x^k (1-x)^{n-k} = 1',
    ];
    expect(await wordFormulas(formulas)).toEqual({ failures: 0, equations: 4, red: [] });
  });
});
