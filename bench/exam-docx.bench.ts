// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/exam-docx.bench.ts
//
// Exporting a full exam (60 questions, about 400 formulas): the paper plus the answer key,
// and the matrix document, built in browser pages as the program's page builds them, the
// page's first build counted. The first export of a freshly opened page, with the builders
// in chunks of their own as the program has them: bench/docx-first-export.bench.ts.
import { describeExamFigures } from './exam-docx-bench-document';
import { benchInBrowsers } from './in-browsers';

benchInBrowsers({
  title: 'full exam, paper + answer key,',
  entry: new URL('./exam-docx-bench-document.ts', import.meta.url),
  name: 'ExamDocxBench',
  run: 'runExamDocxBench',
  rounds: 20,
  describe: describeExamFigures,
});
