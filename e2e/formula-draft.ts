// A stored lesson-plan draft whose A4 preview holds long formulas and one too large to draw,
// for the flows in the browser and in the program window.
import { expect } from 'vitest';
import type { LessonPlanDraft } from '../web/lesson-plan/drafts';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { BREAKING_FORMULAS, LONG_FORMULAS } from '../web/richdoc/testing/long-formulas';
import { MATH_TOO_LARGE_TITLE } from '../web/richdoc/formula-limits';
import { planDraft } from './stored-plan';

export const FORMULA_DRAFT_ID = 'lp-cong-thuc';

/** Too deep to draw; its source is a run of braces with no break of its own. */
export const BRACES = '{'.repeat(900) + 'x' + '}'.repeat(900);

/** A whole plan whose competencies and first teaching steps hold the formulas. */
export async function draftWithFormulas(): Promise<LessonPlanDraft> {
  const lines = [
    ...[...BREAKING_FORMULAS, ...LONG_FORMULAS].map(
      ([name, latex]) => `- Công thức dài (${name}): $${latex}$`,
    ),
    `- Công thức quá lớn: $${BRACES}$`,
  ].join('\n');
  const draft = await planDraft(FORMULA_DRAFT_ID, parseMarkdownLite(lines));
  const first = draft.activities.hinh_thanh.content!;
  first.steps[0] = {
    ...first.steps[0],
    gv_hs: parseMarkdownLite(`GV nêu $${LONG_FORMULAS[1][1]}$ rồi viết $${BRACES}$ lên bảng.`),
  };
  // The column beside them is "Dự kiến sản phẩm", which a formula must not cross.
  first.steps[1] = {
    ...first.steps[1],
    gv_hs: parseMarkdownLite(
      BREAKING_FORMULAS.map(([, latex]) => `GV viết $${latex}$ lên bảng.`).join('\n\n'),
    ),
  };
  return draft;
}

export interface MarkedSource {
  text: string | null;
  title: string | null;
  /** How it is marked: the underline's line and style. */
  mark: string;
  lines: number;
  /** The span's lines' outer edges, and those of its cell (or paragraph) and of the sheet. */
  left: number;
  right: number;
  cell: [number, number];
  sheet: [number, number];
}

/** Runs in the page: where each formula shown as its source lies on the A4 sheet. */
export function measureMarkedSources(selector = '[data-math-error]'): MarkedSource[] {
  return [...document.querySelectorAll(`article.kx-a4 ${selector}`)].map((span) => {
    const sheet = span.closest('.kx-a4')!.getBoundingClientRect();
    const cell = (span.closest('td') ?? span.closest('.kx-doc')!).getBoundingClientRect();
    const lines = [...span.getClientRects()];
    return {
      text: span.textContent,
      title: span.getAttribute('title'),
      mark: `${getComputedStyle(span).textDecorationLine} ${getComputedStyle(span).textDecorationStyle}`,
      lines: lines.length,
      left: Math.min(...lines.map((r) => r.left)),
      right: Math.max(...lines.map((r) => r.right)),
      cell: [cell.left, cell.right],
      sheet: [sheet.left, sheet.right],
    };
  });
}

export interface DrawnBox {
  latex: string | null;
  /** The outer edges of its drawn lines, of the paragraph it stands in, of its table cell. */
  left: number;
  right: number;
  paragraph: [number, number];
  cell: [number, number] | null;
  /** The sheet's edges, and how far the preview's scroll area reaches past its width. */
  sheet: [number, number];
  sideways: number;
}

/** Runs in the page: where each formula drawn on the A4 sheet lies. */
export function measureDrawnFormulas(): DrawnBox[] {
  const scroll = document.querySelector('.kx-lp-scroll')!;
  return [...document.querySelectorAll('article.kx-a4 .kx-math, article.kx-a4 .kx-editor-math')]
    .filter((math) => math.querySelector('.katex-html'))
    .map((math) => {
      const sheet = math.closest('.kx-a4')!.getBoundingClientRect();
      const paragraph = math.closest('p')!.getBoundingClientRect();
      const cell = math.closest('td')?.getBoundingClientRect();
      // A stretch that wraps as words has a box per line.
      const lines = [...math.querySelectorAll('.katex-base')].flatMap((b) => [
        ...b.getClientRects(),
      ]);
      return {
        latex: math.querySelector('annotation')?.textContent ?? null,
        left: Math.min(...lines.map((r) => r.left)),
        right: Math.max(...lines.map((r) => r.right)),
        paragraph: [paragraph.left, paragraph.right],
        cell: cell ? [cell.left, cell.right] : null,
        sheet: [sheet.left, sheet.right],
        sideways: scroll.scrollWidth - scroll.clientWidth,
      };
    });
}

/** Every drawn formula lies within its paragraph, its table cell and the sheet. */
export function expectDrawnWithin(boxes: DrawnBox[]) {
  for (const box of boxes) {
    const where = JSON.stringify({ ...box, latex: box.latex?.slice(0, 40) });
    expect(box.left, where).toBeGreaterThanOrEqual(box.paragraph[0] - 0.5);
    expect(box.right, where).toBeLessThanOrEqual(box.paragraph[1] + 0.5);
    if (box.cell) {
      expect(box.paragraph[0]).toBeGreaterThanOrEqual(box.cell[0]);
      expect(box.paragraph[1]).toBeLessThanOrEqual(box.cell[1]);
    }
    expect(box.right).toBeLessThanOrEqual(box.sheet[1]);
    expect(box.sideways).toBeLessThanOrEqual(0);
  }
}

/** Runs in the page: the LaTeX of every formula drawn on the A4 sheet. */
export function drawnFormulas(): string[] {
  return [...document.querySelectorAll('article.kx-a4 .kx-math')].map(
    (math) => math.querySelector('annotation')?.textContent ?? '',
  );
}

/** Each marked source is the refused formula's, labelled as too large, wrapped in its cell. */
export function expectWithinSheet(marked: MarkedSource[]) {
  for (const box of marked) {
    expect(box.text).toBe(BRACES);
    expect(box.title).toBe(MATH_TOO_LARGE_TITLE);
    expect(box.mark).toBe('underline wavy');
    expect(box.lines).toBeGreaterThan(1);
    expect(box.left).toBeGreaterThanOrEqual(box.cell[0]);
    expect(box.right).toBeLessThanOrEqual(box.cell[1] + 0.5);
    expect(box.right).toBeLessThanOrEqual(box.sheet[1]);
  }
}

export const WORKED_DRAFT_ID = 'lp-vi-du';

/**
 * A whole plan with a worked example in each step of each activity: formulas in the teaching
 * text, and an answer that ends with a list (the editor keeps a line after it), holds an empty
 * paragraph, a line break and doubled spaces (the editor keeps its spaces).
 */
export async function draftWithWorkedExamples(): Promise<LessonPlanDraft> {
  const draft = await planDraft(WORKED_DRAFT_ID, parseMarkdownLite('Năng lực tư duy $x^2$.'));
  for (const slot of Object.values(draft.activities)) {
    const activity = slot.content!;
    activity.steps = activity.steps.map((step, i) => ({
      ...step,
      gv_hs: parseMarkdownLite(
        `GV nêu ví dụ ${i + 1}: xét $f(x) = \\frac{x^2 + ${i + 1}}{x - 1}$ trên $(1; +\\infty)$.\n` +
          `HS tính $f'(x) = \\frac{x^2 - 2x - ${i + 1}}{(x - 1)^2}$  và lập bảng.`,
      ),
      du_kien: {
        type: 'doc',
        content: [
          {
            type: 'paragraph',
            content: [
              { type: 'text', text: 'Lời giải:  ' },
              { type: 'inlineMath', attrs: { latex: `f'(x) = 0 \\iff x = 1 + \\sqrt{${i + 2}}` } },
              { type: 'hardBreak' },
            ],
          },
          { type: 'paragraph' },
          ...parseMarkdownLite(
            `- Đồng biến trên $(1 + \\sqrt{${i + 2}}; +\\infty)$\n- Cực tiểu tại $x = 1 + \\sqrt{${i + 2}}$`,
          ).content,
        ],
      },
    }));
  }
  return draft;
}
