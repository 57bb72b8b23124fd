// A whole plan as the demo generators write it, every part done, for the preview and
// document tests.
import { createDemoLessonPlanGenerator } from '../../api/demo-lesson-plan-generator';
import { buildLessonPlanRequest, type LessonPlanProfile } from '../config';
import { freshLessonPlanState, type LessonPlanState } from '../lesson-plan-store';
import { ACTIVITY_KEYS, type LessonPlanRequest } from '../records';
import { PROFILE, readyConfig } from './fixtures';

export const ISSUED_AT = '2026-11-20T09:00:00.000Z';

export async function fullPlan(
  profile: LessonPlanProfile = PROFILE,
  over: Parameters<typeof readyConfig>[0] = {},
): Promise<LessonPlanState> {
  const config = readyConfig({ digitalCompetencies: ['2.1', '1.1'], ...over });
  const request: LessonPlanRequest = {
    ...buildLessonPlanRequest(profile, config)!,
    issuedAt: ISSUED_AT,
  };
  const generator = createDemoLessonPlanGenerator({ sleep: async () => {} });
  const signal = new AbortController().signal;
  const state = freshLessonPlanState(config);
  state.locked = true;
  state.request = request;
  state.overview = { status: 'done', content: await generator.generateOverview(request, signal) };
  for (const key of ACTIVITY_KEYS) {
    const content = await generator.generateActivity(request, key, 0, signal);
    state.activities[key] = { status: 'done', content, variant: 0, edited: false };
  }
  return state;
}
