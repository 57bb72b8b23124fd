// Formulas on the A4 lesson-plan preview read as a teacher reads them, in a real browser: a
// sentence in \text ends its lines only between words (KaTeX draws a letter with a tone mark
// as a stack of its own, beside which the engine may otherwise break), and a product ends its
// lines only between its factors, on the sheet and in the open editor; a formula too wide for
// its step cell is stacked into lines inside its root rather than drawn too small to read,
// each within its cell; and a matrix too wide even at two thirds of its size keeps its
// brackets. Screenshots: $LESSON_PLAN_SHOTS (default: the system temp folder's
// lesson-plan-page)/readable-*.png.
import { mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { launchChromium } from './browser';
import { draftWithFormulas } from './formula-draft';
import { openStoredPlan } from './stored-plan';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { KATEX_OPTIONS, renderFormula } from '../web/richdoc/formula-drawing';
import { stacksInFlow } from '../web/richdoc/formula-flow';
import { drawWithinLimits } from '../web/richdoc/formula-limits';
import {
  DISTANCE_3D,
  LONG_FORMULAS,
  MATRIX,
  PRODUCT,
  STACKING_FORMULAS,
  TEXT_SENTENCE,
  TONED_SENTENCE,
} from '../web/richdoc/testing/long-formulas';

const SHOTS = process.env.LESSON_PLAN_SHOTS ?? join(tmpdir(), 'lesson-plan-page');
mkdirSync(SHOTS, { recursive: true });

/** The sentences in \text the draft holds: in a step cell, beside it, and in the overview. */
const SENTENCES = [TONED_SENTENCE, `\\text{${TEXT_SENTENCE}}`, LONG_FORMULAS[0][1]];
const WIDE = [...STACKING_FORMULAS.map(([, latex]) => latex), DISTANCE_3D];

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

/** A drawn formula of `latex`, found by the source its MathML carries. */
const formulaOf = (page: Page, latex: string) => page.locator('annotation', { hasText: latex });

/** The preview of a stored draft whose third step of activity 2 holds the formulas above. */
async function openPlan(): Promise<Page> {
  const draft = await draftWithFormulas();
  const step = draft.activities.hinh_thanh.content!.steps[2];
  step.gv_hs = parseMarkdownLite(
    [TONED_SENTENCE, ...WIDE, PRODUCT, MATRIX]
      .map((latex) => `GV viết $${latex}$ lên bảng.`)
      .join('\n\n'),
  );
  return (await openStoredPlan(browser, draft, 2)).page;
}

/** A character drawn: its glyph's box, and whether it is a mark over a letter. */
interface Glyph {
  c: string;
  y: number;
  height: number;
  width: number;
  mark: boolean;
}

/** How a formula is drawn. */
interface Drawing {
  /** Each character drawn within the part asked for, in order, by its glyph's box. */
  glyphs: Glyph[];
  /** The smallest size a stretch of it is drawn at, against the formula's. */
  least: number;
  /** How far it reaches past its paragraph's right edge, in pixels. */
  past: number;
  /** Its matrix's box and its brackets' boxes (top, bottom, left, right), when it has one. */
  matrix: { table: number[]; open: number[]; close: number[] } | null;
}

/**
 * Runs in the page: how the formula of `latex` under `selector` is drawn, its glyphs those
 * within `part` of it (all of it when empty).
 */
function drawnFormula([selector, latex, part]: [string, string, string]): Drawing {
  const math = [...document.querySelectorAll(selector)].find(
    (m) => m.querySelector('annotation')?.textContent === latex,
  )!;
  const html = math.querySelector('.katex-html')!;
  // Each glyph box draws its text from an attribute, on one line (a word's pieces are boxes
  // that do not wrap): its characters take its box.
  const glyphs: Glyph[] = [];
  for (const piece of (part ? html.querySelector(part)! : html).querySelectorAll<HTMLElement>(
    '[data-c]',
  )) {
    const mark = piece.closest('.accent-body') !== null;
    const box = piece.getBoundingClientRect();
    const y = (box.top + box.bottom) / 2;
    for (const c of piece.dataset.c!) {
      glyphs.push({ c, y, height: box.height, width: box.width, mark });
    }
  }
  const normal = parseFloat(getComputedStyle(math.querySelector('.katex')!).fontSize);
  const bases = [...html.querySelectorAll<HTMLElement>(':scope > .katex-base')];
  const edges = (el: Element | null) => {
    const r = el!.getBoundingClientRect();
    return [r.top, r.bottom, r.left, r.right];
  };
  const table = html.querySelector('.mtable');
  const group = table?.closest('.minner');
  return {
    glyphs,
    least: Math.min(...bases.map((b) => parseFloat(getComputedStyle(b).fontSize) / normal)),
    past:
      Math.max(...bases.map((b) => b.getBoundingClientRect().right)) -
      math.closest('p')!.getBoundingClientRect().right,
    matrix: group
      ? {
          table: edges(table!),
          open: edges(group.querySelector(':scope > .mopen')),
          close: edges(group.querySelector(':scope > .mclose')),
        }
      : null,
  };
}

/** How the formula of `latex` under `selector` is drawn, its glyphs those within `part`. */
const drawing = (page: Page, selector: string, latex: string, part = '') =>
  page.evaluate(drawnFormula, [selector, latex, part] as [string, string, string]);

/** The glyphs of a formula's top-level text under `selector`. */
const textGlyphs = async (page: Page, selector: string, latex: string) =>
  (await drawing(page, selector, latex, '.katex-base > .text')).glyphs;

/** Opens the editors of the step's activity, once the formula of `latex` is drawn in them. */
async function openStepEditor(page: Page, latex: string): Promise<Locator> {
  const activity = page.getByRole('region', { name: 'Hoạt động 2: Hình thành kiến thức mới' });
  await activity.getByRole('button', { name: 'Sửa trực tiếp' }).click();
  // Its field's editor may be built a few tasks after the click.
  await activity
    .locator('.kx-editor-math')
    .filter({ has: formulaOf(page, latex) })
    .locator('.katex-html')
    .first()
    .waitFor();
  return activity;
}

interface Sentence {
  /** Lines it is drawn on, and its words that a line ends inside. */
  lines: number;
  broken: string[];
}

/** How a text's glyphs lie in lines; the marks over a letter go with their letter. */
function sentenceLines(all: Glyph[]): Sentence {
  const glyphs = all.filter((g) => !g.mark);
  const letters = glyphs.filter((g) => /\S/u.test(g.c));
  const heights = letters.map((g) => g.height).sort((a, b) => a - b);
  const apart = heights[Math.floor(heights.length / 2)] * 0.4;
  let lines = 1;
  const broken: string[] = [];
  let word = '';
  for (let i = 0; i < glyphs.length; i++) {
    const g = glyphs[i];
    if (/\s/u.test(g.c)) {
      word = '';
      continue;
    }
    const before = glyphs[i - 1];
    const next = before && Math.abs(g.y - before.y) > apart;
    // A line ends: between words where a space stands before this glyph.
    if (i > 0 && /\S/u.test(before.c) && next) broken.push(`${word}|${g.c}`);
    if (next || (i > 0 && /\s/u.test(before.c) && Math.abs(g.y - glyphs[i - 2]!.y) > apart)) {
      lines += 1;
    }
    word += g.c;
  }
  return { lines, broken };
}

test('a sentence in \\text ends its lines only between words, on the sheet and in the open editor', async () => {
  const page = await openPlan();
  for (const latex of SENTENCES) {
    const drawn = sentenceLines(await textGlyphs(page, 'article.kx-a4 .kx-math', latex));
    expect(drawn.lines, latex).toBeGreaterThan(2);
    expect(drawn.broken, latex).toEqual([]);
  }
  const cell = page.locator('article.kx-a4 td').filter({ has: formulaOf(page, TONED_SENTENCE) });
  await cell.screenshot({ path: join(SHOTS, 'readable-sheet.png') });

  // The step's editor, open: the same sentence in the editor's node view.
  const activity = await openStepEditor(page, TONED_SENTENCE);
  const edited = sentenceLines(await textGlyphs(page, '.kx-editor-math', TONED_SENTENCE));
  expect(edited.lines).toBeGreaterThan(2);
  expect(edited.broken).toEqual([]);
  await activity
    .locator('.kx-editor')
    .filter({ has: formulaOf(page, TONED_SENTENCE) })
    .screenshot({ path: join(SHOTS, 'readable-editor.png') });
  await page.close();
});

interface Drawn {
  latex: string;
  /** The smallest size a stretch of the drawing shown is drawn at, against the formula's. */
  least: number;
  /** The edges of everything it draws (glyphs, rules, pictures), and of its cell. */
  ink: [number, number, number, number];
  cell: [number, number, number, number];
  /** How far the cell's content reaches past its width. */
  overflow: number;
  /** Boxes positioned that hold no picture: each a layer the engine walks as the page scrolls. */
  positioned: number;
}

/** Runs in the page: how each formula of `latexes` is drawn on the A4 sheet. */
function drawnSizes(latexes: string[]): Drawn[] {
  return latexes.map((latex) => {
    const math = [...document.querySelectorAll('article.kx-a4 .kx-math')].find(
      (m) => m.querySelector('annotation')?.textContent === latex,
    )!;
    const normal = parseFloat(getComputedStyle(math.querySelector('.katex')!).fontSize);
    const shown = [...math.querySelectorAll('.katex-base')];
    const sizes = shown.map((b) => parseFloat(getComputedStyle(b).fontSize) / normal);
    const inked = shown
      .flatMap((b) => [b, ...b.querySelectorAll('*')])
      .filter(
        (el) =>
          el.tagName === 'svg' ||
          el.getAttribute('data-c')?.trim() ||
          getComputedStyle(el).borderBottomWidth !== '0px',
      )
      .map((el) => el.getBoundingClientRect())
      .filter((r) => r.width > 0 && r.height > 0);
    const td = math.closest('td')!;
    const cell = td.getBoundingClientRect();
    return {
      latex,
      least: Math.min(...sizes),
      ink: [
        Math.min(...inked.map((r) => r.left)),
        Math.min(...inked.map((r) => r.top)),
        Math.max(...inked.map((r) => r.right)),
        Math.max(...inked.map((r) => r.bottom)),
      ],
      cell: [cell.left, cell.top, cell.right, cell.bottom],
      overflow: td.scrollWidth - td.clientWidth,
      positioned: [...math.querySelectorAll<HTMLElement>('*')].filter(
        (el) =>
          getComputedStyle(el).position !== 'static' &&
          el.tagName !== 'svg' &&
          !el.querySelector('svg') &&
          !el.classList.contains('katex-stretchy') &&
          !el.closest('.clap, .llap, .rlap'),
      ).length,
    };
  });
}

test('formulas too wide for a step cell are stacked, drawn at a readable size within the cell', async () => {
  const page = await openPlan();
  const drawn = await page.evaluate(drawnSizes, WIDE);
  for (const { latex, least, ink, cell, overflow, positioned } of drawn) {
    expect(positioned, latex).toBe(0);
    // No stretch below about two thirds of the formula's size.
    expect(least, latex).toBeGreaterThanOrEqual(0.66);
    expect(ink[0], latex).toBeGreaterThanOrEqual(cell[0]);
    expect(ink[1], latex).toBeGreaterThanOrEqual(cell[1]);
    expect(ink[2], latex).toBeLessThanOrEqual(cell[2]);
    expect(ink[3], latex).toBeLessThanOrEqual(cell[3]);
    expect(overflow, latex).toBeLessThanOrEqual(0);
  }
  // The two that could not be read in one line are shown stacked, and the 3-D distance as it
  // was, a little smaller: each formula is drawn once, for its cell.
  const shown = await page.evaluate(
    (latexes) =>
      latexes.map((latex) => {
        const math = [...document.querySelectorAll('article.kx-a4 .kx-math')].find(
          (m) => m.querySelector('annotation')?.textContent === latex,
        )!;
        return {
          drawings: math.querySelectorAll('.katex-html').length,
          stacked: math.querySelector('.katex-html .mtable .col-align-l') !== null,
        };
      }),
    WIDE,
  );
  expect(shown).toEqual([
    { drawings: 1, stacked: true },
    { drawings: 1, stacked: true },
    { drawings: 1, stacked: false },
  ]);
  const cell = page.locator('article.kx-a4 td').filter({ has: formulaOf(page, WIDE[0]) });
  await cell.screenshot({ path: join(SHOTS, 'readable-stacked.png') });
  // In the overview, as wide as the page's text, a sum too long for it is stacked in lines
  // that fill it.
  const overview = page
    .locator('article.kx-a4 li')
    .filter({ has: formulaOf(page, LONG_FORMULAS[3][1]) });
  await overview.screenshot({ path: join(SHOTS, 'readable-overview.png') });
  await page.close();
});

test("a formula that fits is drawn whole, its glyphs where the text of KaTeX's own drawing puts them", async () => {
  const page = await browser.newPage();
  const css =
    readFileSync('node_modules/katex/dist/katex.min.css', 'utf8') +
    readFileSync('web/richdoc/rich-doc.css', 'utf8');
  // Each formula in a paragraph as wide as the page's text and as a table cell, drawn as the
  // page draws it and as KaTeX draws it (its rows in the flow, its glyphs as text).
  const cases = [
    ...WIDE.slice(0, 2).map((latex) => ({ latex, width: 900 })),
    { latex: DISTANCE_3D, width: 600 },
    { latex: DISTANCE_3D, width: 300 },
    { latex: TONED_SENTENCE, width: 300 },
  ];
  const paragraph = ({ latex, width }: (typeof cases)[number], kind: string) =>
    `<div class="kx-doc" style="width:${width}px"><p class="${kind}">GV viết ` +
    `<span class="kx-math">${kind === 'now' ? renderFormula(latex)! : stacksInFlow(drawWithinLimits(latex, KATEX_OPTIONS)!)}</span> <i>lên bảng.</i></p></div>`;
  await page.setContent(
    `<style>${css} p { font-size: 17.33px; line-height: 1.5; }</style>` +
      cases.map((c) => paragraph(c, 'now') + paragraph(c, 'before')).join(''),
  );
  const compared = await page.evaluate(() => {
    // Where every glyph lands, against its paragraph, and the text after it.
    const inked = (p: Element) =>
      [...p.querySelectorAll('.katex-html *'), p.querySelector('i')!]
        .filter(
          (el) =>
            el.getAttribute('data-c')?.trim() ||
            [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent!.trim()),
        )
        .map((el) => el.getBoundingClientRect())
        .filter((r) => r.width > 0)
        .map((r) => {
          const at = p.getBoundingClientRect();
          return [r.left - at.left, r.top - at.top, r.width, r.height].map((v) => +v.toFixed(2));
        });
    return [...document.querySelectorAll('p.now')].map((now) => {
      const before = now.parentElement!.nextElementSibling!.firstElementChild!;
      return {
        drawings: now.querySelectorAll('.katex-html').length,
        text: now.querySelector('.katex-html')!.textContent,
        heights: [now.getBoundingClientRect().height, before.getBoundingClientRect().height],
        now: inked(now),
        before: inked(before),
      };
    });
  });
  compared.forEach(({ drawings, text, heights, now, before }, i) => {
    const where = `${cases[i].latex} in ${cases[i].width}px`;
    expect(drawings, where).toBe(1);
    // The drawing holds no text of its own: the MathML is the formula's one text.
    expect(text, where).toBe('');
    expect(heights[0], where).toBe(heights[1]);
    expect(now.length, where).toBe(before.length);
    now.forEach((box, j) =>
      box.forEach((v, k) => expect(Math.abs(before[j][k] - v), where).toBeLessThan(0.1)),
    );
  });
  await page.close();
});

/** The text of each line that glyphs are drawn on. */
function lineTexts(all: Glyph[]): string[] {
  const glyphs = all.filter((g) => g.width > 0 && /\S/u.test(g.c));
  const heights = glyphs.map((g) => g.height).sort((a, b) => a - b);
  const apart = heights[Math.floor(heights.length / 2)] * 0.6;
  const lines: string[] = [];
  glyphs.forEach((g, i) => {
    if (i === 0 || Math.abs(g.y - glyphs[i - 1].y) > apart) lines.push('');
    lines[lines.length - 1] += g.c;
  });
  return lines;
}

test('a product ends its lines between its factors, and a matrix too wide keeps its brackets, on the sheet and in the editor', async () => {
  const page = await openPlan();
  const check = async (selector: string) => {
    const product = await drawing(page, selector, PRODUCT);
    // Each line holds whole factors, drawn at the formula's size, within the paragraph.
    const lines = lineTexts(product.glyphs);
    expect(lines.length, selector).toBeGreaterThan(2);
    for (const line of lines) {
      expect(line.split('(').length, `${selector}: ${line}`).toBe(line.split(')').length);
    }
    expect(lines.join('')).toBe(PRODUCT.replace(/\s/gu, ''));
    expect(product.least, selector).toBe(1);
    expect(product.past, selector).toBeLessThanOrEqual(0.5);

    // The matrix, not readable smaller than two thirds, stands whole with both brackets
    // beside it, past the paragraph's edge where it must.
    const { least, matrix } = await drawing(page, selector, MATRIX);
    expect(least, selector).toBeGreaterThanOrEqual(0.66);
    const { table, open, close } = matrix!;
    for (const bracket of [open, close]) {
      expect(bracket[0], selector).toBeLessThan(table[1]);
      expect(bracket[1], selector).toBeGreaterThan(table[0]);
    }
    expect(open[3], selector).toBeLessThanOrEqual(table[2] + 0.5);
    expect(close[2], selector).toBeGreaterThanOrEqual(table[3] - 0.5);
  };
  await check('article.kx-a4 .kx-math');
  const cell = page.locator('article.kx-a4 td').filter({ has: formulaOf(page, PRODUCT) });
  await cell.screenshot({ path: join(SHOTS, 'readable-product.png') });

  const activity = await openStepEditor(page, MATRIX);
  await check('.kx-editor-math');
  // In the editor the matrix does not fit even at two thirds of its size.
  const { past } = await drawing(page, '.kx-editor-math', MATRIX);
  expect(past).toBeGreaterThan(0);
  await activity
    .locator('.kx-editor')
    .filter({ has: formulaOf(page, MATRIX) })
    .screenshot({ path: join(SHOTS, 'readable-matrix.png') });
  await page.close();
});
