// A stored lesson-plan draft, and its A4 preview opened in the browser with every formula drawn.
import type { Browser, Locator, Page } from 'playwright-core';
import { formulasDrawn, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn } from './sign-in';
import type { LessonPlanDraft } from '../web/lesson-plan/drafts';
import { ACTIVITY_KEYS } from '../web/lesson-plan/records';
import { fullPlan } from '../web/lesson-plan/testing/full-plan';
import type { RichDoc } from '../web/richdoc/model';

/** A whole plan saved as draft `id`, its competencies given; its activities are its own to change. */
export async function planDraft(id: string, competencies: RichDoc): Promise<LessonPlanDraft> {
  const plan = await fullPlan();
  const activities = {} as LessonPlanDraft['activities'];
  for (const key of ACTIVITY_KEYS) {
    const { content, variant, edited } = plan.activities[key];
    activities[key] = { content, variant, edited };
  }
  return {
    id,
    title: `Giáo án ${plan.request!.lesson.title}`,
    createdAt: '2026-12-01T02:00:00.000Z',
    updatedAt: '2026-12-01T02:00:00.000Z',
    config: plan.config,
    request: plan.request!,
    overview: { ...plan.overview.content!, competencies },
    activities,
  };
}

/** The preview of `draft`, stored as the teacher's only draft, once every formula is drawn. */
export async function openStoredPlan(
  browser: Browser,
  draft: LessonPlanDraft,
  scale = 1,
): Promise<{ page: Page; sheet: Locator }> {
  const page = await openSignedIn(browser, previewUrl() + '#/kho-hoc-lieu', scale);
  await page.evaluate(([key, value]) => localStorage.setItem(key, value), [
    `mentaro:acct:${DEMO_USER_ID}:lessonPlanDrafts`,
    JSON.stringify([draft]),
  ] as const);
  await page.reload();
  await page.getByRole('complementary', { name: 'Thanh bên' }).waitFor();
  await page.evaluate((id) => (location.hash = `#/giao-an/${id}`), draft.id);
  const sheet = page.getByRole('article', { name: 'Bản xem trước giáo án' });
  await sheet.locator('table').first().waitFor();
  // Those below the window are drawn in slices after the page shows.
  await formulasDrawn(page);
  return { page, sheet };
}
