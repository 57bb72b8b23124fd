// Run: npx vitest run --config bench/vitest.bench.config.ts bench/richdoc.bench.ts
//
// A 60-question exam's worth of documents (stems, options, true/false items, solutions;
// about 400 formulas) through parse + sanitise + render to HTML, per document and in
// total, and the formula rendering compared with KaTeX alone on the same formulas.
import { createElement, Fragment } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import katex from 'katex';
import { test } from 'vitest';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { sanitizeDoc } from '../web/richdoc/sanitize';
import { RichDocView } from '../web/richdoc/rich-doc-view';
import { clearFormulaCache, MathSpan, renderFormula } from '../web/richdoc/math-span';

const FORMULA_SHAPES = [
  (i: number) => `y = x^${i % 5 + 2} - ${i}x + 1`,
  (i: number) => `\\frac{${i}}{x + ${i + 1}}`,
  (i: number) => `\\sqrt{${i}x^2 + 1}`,
  (i: number) => `\\int_0^{${i}} x^2 \\, dx`,
  (i: number) => `\\lim_{x \\to ${i}} \\frac{x^2 - ${i * i}}{x - ${i}}`,
  (i: number) => `f'(x) = ${i}x^2 - ${2 * i}x`,
  (i: number) => `\\left( -\\infty; ${i} \\right)`,
  (i: number) => `\\vec{u} = (${i}; ${i + 1}; ${i - 2})`,
];
let next = 0;
const formula = () => `$${FORMULA_SHAPES[next % FORMULA_SHAPES.length](next++)}$`;

interface Named {
  name: string;
  markup: string;
}

function exam(): Named[] {
  const docs: Named[] = [];
  for (let q = 1; q <= 60; q++) {
    const id = `câu ${String(q).padStart(2, '0')}`;
    docs.push({ name: `${id} đề`, markup: `**Câu ${q}.** Cho hàm số ${formula()}. Xét tính đơn điệu trên khoảng ${formula()}.` });
    if (q <= 36) {
      for (const o of 'ABCD') docs.push({ name: `${id} ${o}`, markup: `${formula()}` });
    } else if (q <= 48) {
      for (const o of 'abcd') docs.push({ name: `${id} ${o})`, markup: `Hàm số đồng biến khi ${formula()}.` });
    }
    docs.push({
      name: `${id} lời giải`,
      markup: `Ta có ${formula()}.\n- Nếu ${formula()} thì hàm số đồng biến.\n- Ngược lại **nghịch biến**.\nVậy chọn đáp án đúng.`,
    });
  }
  return docs;
}

const OPTIONS: katex.KatexOptions = {
  displayMode: false,
  output: 'htmlAndMathml',
  strict: 'ignore',
  throwOnError: true,
  trust: false,
};

function time(fn: () => void): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const ROUNDS = 40;

test('rich documents: parse + sanitise + render', () => {
  const docs = exam();
  const formulas = docs.flatMap((d) =>
    parseMarkdownLite(d.markup).content.length ? [...d.markup.matchAll(/\$([^$\n]+)\$/g)].map((m) => m[1]) : [],
  );

  const pipeline = (markup: string) =>
    renderToStaticMarkup(createElement(RichDocView, { doc: sanitizeDoc(parseMarkdownLite(markup)) }));

  // Warm up the JIT on both paths.
  for (let r = 0; r < 3; r++) {
    clearFormulaCache();
    docs.forEach((d) => pipeline(d.markup));
    formulas.forEach((f) => katex.renderToString(f, OPTIONS));
  }

  const perDoc = docs.map(() => [] as number[]);
  const totals: number[] = [];
  for (let r = 0; r < ROUNDS; r++) {
    clearFormulaCache();
    totals.push(time(() => docs.forEach((d, i) => perDoc[i].push(time(() => pipeline(d.markup))))));
  }

  const cached: number[] = [];
  const ours: number[] = [];
  const oursWarm: number[] = [];
  const bare: number[] = [];
  const bareMarkup: number[] = [];
  const spans = () =>
    renderToStaticMarkup(createElement(Fragment, null, ...formulas.map((latex, i) => createElement(MathSpan, { key: i, latex }))));
  const steps: Array<() => void> = [
    () => {
      clearFormulaCache();
      cached.push(time(() => formulas.forEach((f) => renderFormula(f))));
    },
    () => {
      clearFormulaCache();
      ours.push(time(spans));
      oursWarm.push(time(spans));
    },
    () => bare.push(time(() => formulas.forEach((f) => katex.renderToString(f, OPTIONS)))),
    // The same, with KaTeX's output placed into one page markup as the view has to.
    () =>
      bareMarkup.push(
        time(() =>
          formulas.map((f) => `<span class="kx-math">${katex.renderToString(f, OPTIONS)}</span>`).join(''),
        ),
      ),
  ];
  // Rotating the order spreads garbage collection and machine noise over all paths.
  for (let r = 0; r < ROUNDS; r++) {
    for (let k = 0; k < steps.length; k++) steps[(r + k) % steps.length]();
  }

  const lines = docs.map((d, i) => {
    const n = (d.markup.match(/\$[^$\n]+\$/g) ?? []).length;
    return `  ${d.name.padEnd(16)} ${String(n).padStart(2)} công thức  ${median(perDoc[i]).toFixed(3)} ms`;
  });
  const ratio = median(ours) / median(bare);
  const ratioMarkup = median(ours) / median(bareMarkup);
  console.log(
    [
      `Per document (median of ${ROUNDS} cold rounds):`,
      ...lines,
      '',
      `Documents: ${docs.length}, formulas: ${formulas.length}`,
      `Total parse + sanitise + render: ${median(totals).toFixed(1)} ms (median of ${ROUNDS})`,
      `Formulas through the memoising renderer, cold: ${median(cached).toFixed(1)} ms`,
      `Formulas through MathSpan, cold: ${median(ours).toFixed(1)} ms`,
      `Formulas through MathSpan, memoised: ${median(oursWarm).toFixed(1)} ms`,
      `KaTeX alone on the same formulas, strings only: ${median(bare).toFixed(1)} ms`,
      `KaTeX alone on the same formulas, joined into one markup: ${median(bareMarkup).toFixed(1)} ms`,
      `Ratio memoising renderer (cold) / KaTeX strings only: ${(median(cached) / median(bare)).toFixed(2)}`,
      `Ratio MathSpan (cold) / KaTeX strings only: ${ratio.toFixed(2)}`,
      `Ratio MathSpan (cold) / KaTeX joined into markup: ${ratioMarkup.toFixed(2)} (target ≤ 1.2)`,
    ].join('\n'),
  );
});
