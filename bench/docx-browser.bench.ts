// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/docx-browser.bench.ts
//
// The lesson-plan sized document of docx-bench-document.ts built in browser pages, as the
// program's page builds it.
import { describeFigures } from './docx-bench-document';
import { benchInBrowsers } from './in-browsers';

benchInBrowsers({
  title: 'lesson-plan sized document',
  entry: new URL('./docx-bench-document.ts', import.meta.url),
  name: 'DocxBench',
  run: 'runDocxBench',
  rounds: 30,
  describe: describeFigures,
});
