// A stored lesson-plan draft, and its A4 preview opened with every formula drawn, in the
// browser or in the program window.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Locator, Page } from 'playwright-core';
import { formulasDrawn, previewUrl } from './browser';
import { DEMO_USER_ID, openSignedIn, signInNative, STORED_PROFILE } from './sign-in';
import type { Session } from './webdriver';
import { formulasDrawn as formulasDrawnNative } from './window-actions';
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

/**
 * The program's data under `home` holding `draft` as the demo teacher's only draft, a profile
 * set up; gives the environment that starts the program on it.
 */
export function storeNativePlan(home: string, draft: LessonPlanDraft): Record<string, string> {
  const data = join(home, 'data', 'vn.norvane.mentaro');
  mkdirSync(data, { recursive: true });
  writeFileSync(
    join(data, 'settings.json'),
    JSON.stringify({
      [`acct:${DEMO_USER_ID}:teacherProfile`]: STORED_PROFILE,
      [`acct:${DEMO_USER_ID}:lessonPlanDrafts`]: [draft],
    }),
  );
  return { XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') };
}

/** In the program window: signs in and opens the stored draft `id`, every formula drawn. */
export async function openStoredPlanNative(s: Session, id: string): Promise<void> {
  await signInNative(s);
  await s.waitFor(`return !!document.querySelector('[aria-label="Thanh bên"]')`, 30_000);
  await s.execute(`location.hash = arguments[0]`, [`#/giao-an/${id}`]);
  await s.waitFor(`return !!document.querySelector('[aria-labelledby="activity-van_dung"] table')`);
  // Formulas below the window are drawn in slices after the page shows.
  await formulasDrawnNative(s);
}
