// Run: npx vitest run --config bench/vitest.bench.config.ts bench/richdoc.bench.ts
//
// A 60-question exam's worth of documents (stems, options, true/false items, solutions;
// about 400 formulas) through parse + sanitise + render to HTML, per document and in
// total, and the formula rendering compared with KaTeX alone on the same formulas.
// Prints its figures; asserts nothing about timing.
import { createElement, Fragment } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import katex from 'katex';
import { test } from 'vitest';
import { FORMULA_SHAPES } from './formula-shapes';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { sanitizeDoc } from '../web/richdoc/sanitize';
import { RichDocView } from '../web/richdoc/rich-doc-view';
import { clearFormulaCache, KATEX_OPTIONS, renderFormula } from '../web/richdoc/formula-drawing';
import { MathSpan } from '../web/richdoc/math-span';

let next = 0;
const formula = () => `$${FORMULA_SHAPES[next % FORMULA_SHAPES.length](next++)}$`;

interface Named {
  name: string;
  markup: string;
}

// 36 multiple-choice, 12 true/false and 12 short-answer questions.
function exam(): Named[] {
  const docs: Named[] = [];
  for (let q = 1; q <= 60; q++) {
    const id = `câu ${String(q).padStart(2, '0')}`;
    docs.push({
      name: `${id} đề`,
      markup: `**Câu ${q}.** Cho hàm số ${formula()}. Xét tính đơn điệu trên ${formula()}.`,
    });
    if (q <= 36) {
      for (const o of 'ABCD') docs.push({ name: `${id} ${o}`, markup: formula() });
    } else if (q <= 48) {
      for (const o of 'abcd') {
        docs.push({ name: `${id} ${o})`, markup: `Hàm số đồng biến khi ${formula()}.` });
      }
    }
    docs.push({
      name: `${id} lời giải`,
      markup: [
        `Ta có ${formula()}.`,
        `- Nếu ${formula()} thì hàm số đồng biến.`,
        '- Ngược lại **nghịch biến**.',
        'Vậy chọn đáp án đúng.',
      ].join('\n'),
    });
  }
  return docs;
}

// The view's own options, so both sides render the same way.
const OPTIONS = KATEX_OPTIONS;

const ROUNDS = 40;

function time(fn: () => void): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const formulasOf = (markup: string) => [...markup.matchAll(/\$([^$\n]+)\$/g)].map((m) => m[1]);

test('rich documents: parse + sanitise + render', () => {
  const docs = exam();
  const formulas = docs.flatMap((d) => formulasOf(d.markup));

  const pipeline = (markup: string) =>
    renderToStaticMarkup(
      createElement(RichDocView, { doc: sanitizeDoc(parseMarkdownLite(markup)) }),
    );
  const spans = () =>
    renderToStaticMarkup(
      createElement(
        Fragment,
        null,
        formulas.map((latex, i) => createElement(MathSpan, { key: i, latex })),
      ),
    );
  const katexStrings = () => formulas.forEach((f) => katex.renderToString(f, OPTIONS));
  // KaTeX's output placed into one page markup, as a view has to.
  const katexMarkup = () =>
    formulas
      .map((f) => `<span class="kx-math">${katex.renderToString(f, OPTIONS)}</span>`)
      .join('');

  // Warm up the JIT on every path.
  for (let r = 0; r < 3; r++) {
    clearFormulaCache();
    docs.forEach((d) => pipeline(d.markup));
    katexStrings();
  }

  const perDoc = docs.map(() => [] as number[]);
  const totals: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    clearFormulaCache();
    totals.push(time(() => docs.forEach((d, i) => perDoc[i].push(time(() => pipeline(d.markup))))));
  }

  const memo: number[] = [];
  const ours: number[] = [];
  const oursWarm: number[] = [];
  const bare: number[] = [];
  const bareMarkup: number[] = [];
  const steps: Array<() => void> = [
    () => {
      clearFormulaCache();
      memo.push(time(() => formulas.forEach((f) => renderFormula(f))));
    },
    () => {
      clearFormulaCache();
      ours.push(time(spans));
      oursWarm.push(time(spans));
    },
    () => bare.push(time(katexStrings)),
    () => bareMarkup.push(time(katexMarkup)),
  ];
  // Rotating the order spreads garbage collection and machine noise over all paths.
  for (let r = 0; r < ROUNDS; r++) {
    for (let k = 0; k < steps.length; k++) steps[(r + k) % steps.length]();
  }

  const ms = (xs: number[]) => `${median(xs).toFixed(1)} ms`;
  const ratio = (a: number[], b: number[]) => (median(a) / median(b)).toFixed(2);
  console.log(
    [
      `Per document, parse + sanitise + render (median of ${ROUNDS} cold rounds):`,
      ...docs.map((d, i) => {
        const n = String(formulasOf(d.markup).length).padStart(2);
        return `  ${d.name.padEnd(16)} ${n} công thức  ${median(perDoc[i]).toFixed(3)} ms`;
      }),
      '',
      `Documents: ${docs.length}, formulas: ${formulas.length}`,
      `Total parse + sanitise + render: ${ms(totals)}`,
      `Formulas, memoising renderer, cold: ${ms(memo)}`,
      `Formulas, MathSpan to markup, cold: ${ms(ours)}`,
      `Formulas, MathSpan to markup, memoised: ${ms(oursWarm)}`,
      `KaTeX alone, strings only: ${ms(bare)}`,
      `KaTeX alone, joined into one markup: ${ms(bareMarkup)}`,
      `Ratio memoising renderer (cold) / KaTeX strings: ${ratio(memo, bare)}`,
      `Ratio MathSpan markup (cold) / KaTeX strings: ${ratio(ours, bare)}`,
      `Ratio MathSpan markup (cold) / KaTeX markup: ${ratio(ours, bareMarkup)} (target ≤ 1.2)`,
      `Ratio MathSpan markup (memoised) / KaTeX markup: ${ratio(oursWarm, bareMarkup)}`,
    ].join('\n'),
  );
});
