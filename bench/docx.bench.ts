// @vitest-environment jsdom
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/docx.bench.ts
//
// The lesson-plan sized document of docx-bench-document.ts built in jsdom, whose HTML parser
// (used once per formula) is far slower than a browser's; bench/docx-browser.bench.ts
// builds the same document in Chromium. Prints its figures; asserts nothing about timing.
import { test } from 'vitest';
import { describeFigures, runDocxBench } from './docx-bench-document';

const ROUNDS = 30;

test('lesson-plan sized document in jsdom', async () => {
  console.log(describeFigures('jsdom', await runDocxBench(ROUNDS), ROUNDS));
});
