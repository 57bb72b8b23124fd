// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/lesson-plan-docx-browser.bench.ts
//
// The lesson-plan Word document of a full plan (overview and four long activities, 100
// formulas), built by buildLessonPlanDocx in the page's own engines (Chromium is the engine
// of the Windows web view), the page's first build counted. The first export of a freshly
// opened page, with the builders in chunks of their own: bench/docx-first-export.bench.ts.
import { describeLessonPlanFigures } from './lesson-plan-docx-document';
import { benchInBrowsers } from './in-browsers';

benchInBrowsers({
  title: 'full lesson plan document',
  entry: new URL('./lesson-plan-docx-document.ts', import.meta.url),
  name: 'LessonPlanDocxBench',
  run: 'runLessonPlanDocxBench',
  rounds: 30,
  describe: describeLessonPlanFigures,
});
