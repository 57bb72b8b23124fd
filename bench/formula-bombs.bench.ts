// @vitest-environment jsdom
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/formula-bombs.bench.ts
//
// Formulas whose own macros blow them up, as a draft or the service may hold them, through
// every place that meets a formula: the page's drawing (what a view shows as a draft opens),
// its label (asked for each time a view of a refused formula mounts, here five times), the
// editor's node view and the Word conversion (of a formula the page has not drawn). Prints the
// median milliseconds of each over ROUNDS (3) and the label; asserts nothing about timing.
// BOMBS picks some by number ("1,3"); the old code needs minutes and gigabytes for the first
// two, so run it with ROUNDS=1, NODE_OPTIONS=--max-old-space-size=3000 and a timeout.
import { test } from 'vitest';
import { clearFormulaCache, renderFormula } from '../web/richdoc/formula-drawing';
import { mathErrorTitle } from '../web/richdoc/formula-limits';
import { drawEditorFormula } from '../web/richdoc/inline-math-node';
import { formulaToWordMath } from '../web/export/latex-to-word-math';

const repeater = (copies: number) => `\\def\\d#1{${'#1'.repeat(copies)}}`;
const letters = 'x'.repeat(1800);
const chain = (levels: number) => {
  let out = '\\def\\a{xxxxxxxxxx}';
  const names = 'abcdefgh';
  for (let i = 1; i < levels; i++) {
    out += `\\def\\${names[i]}{${`\\${names[i - 1]}`.repeat(10)}}`;
  }
  return out + `\\${names[levels - 1]}`;
};

const BOMBS: [name: string, latex: string][] = [
  ['31 copies, three deep, 1,800 letters', `${repeater(31)}\\d{\\d{\\d{${letters}}}}`],
  ['31 copies, two deep, 1,800 letters', `${repeater(31)}\\d{\\d{${letters}}}`],
  ['ten at each of four levels', chain(4)],
  ['600 copies of 600 letters', `\\def\\d#1{${'#1'.repeat(600)}}\\d{${'x'.repeat(600)}}`],
  ['a macro that calls itself', '\\def\\a{\\a\\a}\\a'],
  ['ten at each of three levels', chain(3)],
  ['for comparison: a fraction', '\\frac{x^2 - 1}{\\sqrt{x + 1}}'],
];

const picked = process.env.BOMBS?.split(',').map(Number);
const ROUNDS = Number(process.env.ROUNDS ?? 3);

/** The result of `fn` and its median time in ms over ROUNDS, `before` run ahead of each. */
function time<T>(fn: () => T, before = () => {}): [T, number] {
  const times: number[] = [];
  let value!: T;
  for (let round = 0; round < ROUNDS; round++) {
    before();
    const start = performance.now();
    value = fn();
    times.push(performance.now() - start);
  }
  return [value, times.sort((a, b) => a - b)[Math.floor(times.length / 2)]];
}

test('formula bombs: drawing, label, editor and Word conversion', () => {
  // The first runs compile the code: not part of any figure.
  for (const latex of ['\\frac{1}{2}', '\\def\\a#1{#1#1}\\a{x}']) {
    renderFormula(latex);
    drawEditorFormula(document.createElement('span'), latex);
    formulaToWordMath(latex);
  }
  const rows: string[] = [];
  BOMBS.forEach(([name, latex], i) => {
    if (picked && !picked.includes(i + 1)) return;
    const [drawing, page] = time(() => renderFormula(latex), clearFormulaCache);
    // As the views ask for it: after the drawing has refused the formula.
    const [title, label] = time(() => {
      let t = '';
      for (let n = 0; n < 5; n++) t = mathErrorTitle(latex);
      return t;
    });
    const dom = document.createElement('span');
    const [, editor] = time(() => drawEditorFormula(dom, latex));
    const [word, conversion] = time(() => formulaToWordMath(latex), clearFormulaCache);
    rows.push(
      `${i + 1}. ${name} (${latex.length} characters): page ${page.toFixed(1)} ms, ` +
        (drawing === null ? `label ×5 ${label.toFixed(1)} ms, ` : '') +
        `editor ${editor.toFixed(1)} ms, Word ${conversion.toFixed(1)} ms; ` +
        (drawing === null ? `"${title}"` : 'drawn') +
        (word.ok ? ', an equation' : ', red source in Word'),
    );
  });
  console.log(rows.join('\n'));
});
