// What a screen reader gets from formulas in the real program window (WebKitGTK), read over
// AT-SPI as one reads it: the text of a paragraph holds each formula once, from its MathML
// (the drawing beside it adds no letters), with the formula's structure below it, on the sheet
// and in an open editor's text box.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startAccessibilityBus, type SessionBus } from './session-bus';
import { openStoredPlanNative, planDraft, storeNativePlan } from './stored-plan';
import { startProgram, TEST_PROGRAM, type Session } from './webdriver';
import { clickButton } from './window-actions';
import { parseMarkdownLite } from '../web/richdoc/markup';

const READER = fileURLToPath(new URL('./atspi-paragraphs.py', import.meta.url));
const DRAFT_ID = 'lp-doc-to';
/** A paragraph of the plan's competencies: two formulas among words. */
const PARAGRAPH = "Hàm số $y = \\sin x + \\cos 2x$ có đạo hàm $y' = \\cos x - 2\\sin 2x$ trên R.";

interface ReadParagraph {
  role: string;
  name: string;
  text: string;
  inside: string[];
}

let home: string;
let env: Record<string, string>;
let bus: SessionBus | undefined;
let session: Session | undefined;

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-speech-'));
  env = storeNativePlan(home, await planDraft(DRAFT_ID, parseMarkdownLite(PARAGRAPH)));
  bus = await startAccessibilityBus();
});

afterAll(async () => {
  await session?.close();
  bus?.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

/**
 * The paragraphs and text boxes holding `words` as the accessibility tree gives them, once it
 * has `count` of them.
 */
async function paragraphsWith(words: string, count: number): Promise<ReadParagraph[]> {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const { stdout } = await promisify(execFile)('/usr/bin/python3', [READER, words], {
      env: { ...process.env, AT_SPI_BUS_ADDRESS: bus!.address },
    });
    const found = JSON.parse(stdout) as ReadParagraph[];
    if (found.length >= count || Date.now() > deadline) return found;
    await new Promise((resume) => setTimeout(resume, 250));
  }
}

const times = (text: string, part: string) => text.split(part).length - 1;

test('a paragraph reads each of its formulas once, from its MathML, on the sheet and in the editor', async () => {
  const s = (session = await startProgram({
    binary: TEST_PROGRAM,
    env: { ...env, AT_SPI_BUS_ADDRESS: bus!.address },
  }));
  await openStoredPlanNative(s, DRAFT_ID);

  const check = (read: ReadParagraph) => {
    // Each formula once: "sin" twice (once in each), "cos" twice.
    expect(times(read.text, 'sin'), read.text).toBe(2);
    expect(times(read.text, 'cos'), read.text).toBe(2);
    // Not the drawing's run of letters, nor the source.
    expect(read.text).not.toContain('sinx+cos2x');
    expect(read.text).not.toContain('\\');
    expect(read.text).toMatch(/^Hàm số .*có đạo hàm .*trên R\.\n?$/su);
    expect(read.inside.filter((role) => role === 'math')).toHaveLength(2);
  };
  const [onSheet] = await paragraphsWith('có đạo hàm', 1);
  expect(onSheet.role).toBe('paragraph');
  check(onSheet);

  // The overview's editor, open: the same paragraph in its text box.
  // The first such button is the objectives'.
  await clickButton(s, 'Sửa trực tiếp');
  await s.waitFor(`return document.querySelectorAll('.kx-editor-math .katex-html').length >= 2`);
  const [inEditor] = await paragraphsWith('có đạo hàm', 1);
  expect([inEditor.role, inEditor.name]).toEqual(['entry', '2. Về năng lực']);
  check(inEditor);
});
