// Run: xvfb-run -a npx vitest run --config bench/vitest.bench.config.ts bench/exam-docx.bench.ts
//
// Exporting a full exam (60 questions, about 400 formulas): the paper plus the answer key
// built in browser pages as the program's page builds them.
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
