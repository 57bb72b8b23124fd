// The page's drawings place the rows of KaTeX's stacks by margins, not by position, and keep
// the MathML in a box of no size: every glyph, rule and picture must land where KaTeX's own
// markup puts it, in the engine's layout, the MathML draws nothing, and only what holds a
// picture or is moved stays positioned.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, expect, test } from 'vitest';
import katex from 'katex';
import type { Browser } from 'playwright-core';
import { launchChromium } from './browser';
import { stacksInFlow } from '../web/richdoc/formula-flow';
import { FORMULA_SHAPES } from '../bench/formula-shapes';

const STACKED = [
  '\\frac{\\frac{a}{b}}{\\frac{c}{d + \\frac{1}{x}}}',
  '\\sqrt[3]{\\frac{x^2 + 1}{y_{k}^{2}}} + \\sqrt{\\sqrt{x}}',
  '\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}',
  '\\sum\\limits_{i=0}^{\\infty} \\int\\limits_a^b f(x)\\,dx',
  '\\lim_{x \\to 0^+} \\frac{\\sin x}{x}',
  '\\vec{AB} + \\overrightarrow{CD} + \\widehat{ABC} + \\bar{x} + \\tilde{y}',
  '\\overbrace{a + b + c}^{3} \\cdot \\underbrace{x + y}_{2}',
  '\\begin{pmatrix} 1 & \\frac{1}{2} \\\\ x^2 & y_1 \\end{pmatrix} \\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}',
  '\\begin{cases} x^2 & x > 0 \\\\ -\\frac{x}{2} & x \\le 0 \\end{cases}',
  '\\binom{n}{k} \\dbinom{2n}{n} \\stackrel{?}{=} \\overset{def}{=} \\underset{x}{\\max}',
  '\\mathrm{H_2SO_4} \\xrightarrow[\\Delta]{t^\\circ} \\mathrm{SO_2} \\xleftarrow{} ',
  'x^{y^{z^{w}}} + a_{b_{c_{d}}} + {}^{14}_{6}\\mathrm{C}',
  '\\cancel{x} + \\boxed{\\frac{1}{2}} + \\underline{\\overline{x}}',
  '\\left( \\frac{a}{\\frac{b}{c}} \\right)^{2} \\left[ \\int_0^1 \\right]',
  '\\left\\{ \\begin{array}{l} x + y = 1 \\\\ \\frac{x}{2} - y = 2 \\end{array} \\right.',
  '\\Bigg( \\bigg[ x \\bigg] \\Bigg) \\left( \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\end{matrix} \\right)',
  '{\\displaystyle \\int_0^1 f(x)\\,dx + \\sum_{k=1}^{n} k} + \\frac{\\int_0^1 x\\,dx}{\\prod_{i} a_i} + \\bigl( \\oint \\bigr)',
  '\\cfrac{1}{1 + \\cfrac{1}{x}} \\not= \\phantom{x} \\overleftrightarrow{AB} \\sqrt{\\sqrt{x^{2^{3}}}}',
];

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test('formulas drawn with their stacks in the flow lay out as KaTeX draws them', async () => {
  const formulas = [...FORMULA_SHAPES.map((shape, i) => shape(i + 3)), ...STACKED];
  const drawings = formulas.map((latex) =>
    katex.renderToString(latex, { output: 'htmlAndMathml', strict: 'ignore' }),
  );
  const page = await browser.newPage();
  const css =
    readFileSync('node_modules/katex/dist/katex.min.css', 'utf8') +
    readFileSync('web/richdoc/rich-doc.css', 'utf8');
  const row = (html: string, cls: string) => `<p><span class="${cls}">${html}</span></p>`;
  await page.setContent(
    `<style>${css} p { font-size: 21px; margin: 12px; }</style>` +
      drawings.map((html) => row(html, 'katex-own') + row(stacksInFlow(html), 'kx-math')).join(''),
  );
  // Every row of every stack is placed in the flow.
  expect(await page.locator('.kx-math .vlist > span').count()).toBeGreaterThan(100);
  const moved = await page.evaluate(
    () =>
      [...document.querySelectorAll<HTMLElement>('.kx-math .vlist > span')].filter(
        (row) =>
          row.style.top ||
          (getComputedStyle(row).position !== 'static' && !row.querySelector('svg')),
      ).length,
  );
  expect(moved).toBe(0);
  // Positioned: only boxes that hold a picture (or draw a stretched one's frame).
  const positioned = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.kx-math, .kx-math *')]
      .filter(
        (el) =>
          getComputedStyle(el).position !== 'static' &&
          el.tagName !== 'svg' &&
          !el.querySelector('svg') &&
          !el.classList.contains('katex-stretchy') &&
          !el.closest('.clap, .llap, .rlap'),
      )
      .map((el) => el.className),
  );
  expect(positioned).toEqual([]);
  // Every formula keeps its MathML, neither positioned nor clipped, and it draws nothing: the
  // page looks the same without it.
  expect(await page.locator('.kx-math .katex-mathml math').count()).toBe(formulas.length);
  expect(
    await page.evaluate(() =>
      [...document.querySelectorAll('.kx-math .katex-mathml')].map((el) => {
        const style = getComputedStyle(el);
        return [style.position, style.clipPath, style.overflow].join(' ');
      }),
    ),
  ).toEqual(formulas.map(() => 'static none visible'));
  const drawn = await page.screenshot({ fullPage: true });
  await page.evaluate(() =>
    document.querySelectorAll('.kx-math .katex-mathml').forEach((el) => el.remove()),
  );
  expect((await page.screenshot({ fullPage: true })).equals(drawn)).toBe(true);
  const boxes = await page.evaluate(() => {
    // Where everything that draws lands, against its paragraph: text, rules, pictures.
    const inked = (root: Element) =>
      [...root.querySelectorAll('.katex-html *')]
        .filter(
          (el) =>
            el.tagName === 'svg' ||
            [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent!.trim()) ||
            getComputedStyle(el).borderBottomWidth !== '0px' ||
            getComputedStyle(el).borderTopWidth !== '0px',
        )
        .map((el) => {
          const r = el.getBoundingClientRect();
          const p = root.getBoundingClientRect();
          return [r.left - p.left, r.top - p.top, r.width, r.height].map((v) => +v.toFixed(2));
        });
    return [...document.querySelectorAll('.katex-own')].map((own) => ({
      own: inked(own.parentElement!),
      flow: inked(own.parentElement!.nextElementSibling!),
      lines: [own.parentElement!, own.parentElement!.nextElementSibling!].map(
        (p) => (p as HTMLElement).offsetHeight,
      ),
    }));
  });
  boxes.forEach(({ own, flow, lines }, i) => {
    expect(flow.length, formulas[i]).toBe(own.length);
    expect(lines[1], formulas[i]).toBe(lines[0]);
    own.forEach((box, j) =>
      box.forEach((v, k) => expect(Math.abs(flow[j][k] - v), formulas[i]).toBeLessThan(0.1)),
    );
  });
  await page.close();
});
