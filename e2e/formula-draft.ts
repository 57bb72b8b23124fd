// A stored lesson-plan draft whose A4 preview holds long formulas and one too large to draw,
// for the flows in the browser and in the program window.
import { expect } from 'vitest';
import { fullPlan } from '../web/lesson-plan/testing/full-plan';
import { ACTIVITY_KEYS } from '../web/lesson-plan/records';
import type { LessonPlanDraft } from '../web/lesson-plan/drafts';
import { parseMarkdownLite } from '../web/richdoc/markup';
import { LONG_FORMULAS } from '../web/richdoc/testing/long-formulas';
import { MATH_TOO_LARGE_TITLE } from '../web/richdoc/formula-limits';

export const FORMULA_DRAFT_ID = 'lp-cong-thuc';

/** Too deep to draw; its source is a run of braces with no break of its own. */
export const BRACES = '{'.repeat(900) + 'x' + '}'.repeat(900);

/** A whole plan whose competencies and first teaching step hold the formulas. */
export async function draftWithFormulas(): Promise<LessonPlanDraft> {
  const plan = await fullPlan();
  const lines = [
    ...LONG_FORMULAS.map(([name, latex]) => `- Công thức dài (${name}): $${latex}$`),
    `- Công thức quá lớn: $${BRACES}$`,
  ].join('\n');
  const overview = { ...plan.overview.content!, competencies: parseMarkdownLite(lines) };
  const activities = {} as LessonPlanDraft['activities'];
  for (const key of ACTIVITY_KEYS) {
    const { content, variant, edited } = plan.activities[key];
    activities[key] = { content, variant, edited };
  }
  const first = activities.hinh_thanh.content!;
  first.steps[0] = {
    ...first.steps[0],
    gv_hs: parseMarkdownLite(`GV nêu $${LONG_FORMULAS[1][1]}$ rồi viết $${BRACES}$ lên bảng.`),
  };
  return {
    id: FORMULA_DRAFT_ID,
    title: `Giáo án ${plan.request!.lesson.title}`,
    createdAt: '2026-12-01T02:00:00.000Z',
    updatedAt: '2026-12-01T02:00:00.000Z',
    config: plan.config,
    request: plan.request!,
    overview,
    activities,
  };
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

/** Runs in the page: the LaTeX of every formula drawn on the A4 sheet. */
export function drawnFormulas(): string[] {
  return [...document.querySelectorAll('article.kx-a4 .kx-math annotation')].map(
    (a) => a.textContent ?? '',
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
