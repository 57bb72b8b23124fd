// What a screen reader gets from the formulas of a stored lesson plan, in a real browser's
// accessibility tree: each drawn formula's MathML with its structure (fractions, roots,
// scripts, matrices), on the A4 sheet and in the open editors, and never its LaTeX source;
// the Word export still converts every formula from that MathML into an equation.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { formulasDrawn, launchChromium } from './browser';
import { openStoredPlan, planDraft } from './stored-plan';
import type { LessonPlanDraft } from '../web/lesson-plan/drafts';
import { parseMarkdownLite } from '../web/richdoc/markup';

const DRAFT_ID = 'lp-doc-cong-thuc';

/** Formulas of each shape, and the structure the accessibility tree must give each. */
const SHAPES: [(i: number) => string, string[]][] = [
  [(i) => `\\frac{x^2 - ${i}}{2} \\ge \\sqrt{3}`, ['Fraction', 'SquareRoot', 'Sup']],
  [(i) => `\\sqrt[3]{a_{${i}}} + \\vec{AB}`, ['Over', 'Root', 'Sub']],
  [(i) => `\\sum_{k=1}^{${i}} k^2`, ['Sup', 'SubSup']],
  [(i) => `\\begin{pmatrix} ${i} & 2 \\\\ 3 & 4 \\end{pmatrix}`, ['Table']],
  [(i) => `\\lim_{x \\to ${i}} \\frac{\\sin x}{x}`, ['Fraction', 'Sub']],
];
/** Roles of the parts that give a formula its structure (Chromium's, less "MathML"). */
const STRUCTURE = /^MathML(Fraction|SquareRoot|Root|Sup|Sub|SubSup|Over|Under|UnderOver|Table)$/;

const formulas = (from: number, n: number) =>
  Array.from({ length: n }, (_, i) => SHAPES[(from + i) % SHAPES.length][0](from + i));
const expected = new Map(
  Array.from({ length: 60 }, (_, i) => [
    SHAPES[i % SHAPES.length][0](i),
    [...SHAPES[i % SHAPES.length][1]].sort(),
  ]),
);

/** A whole plan whose competencies and first teaching steps hold formulas of every shape. */
async function draftWithShapes(): Promise<LessonPlanDraft> {
  const items = formulas(0, 20).map((latex, i) => `- Công thức ${i + 1}: $${latex}$`);
  const draft = await planDraft(DRAFT_ID, parseMarkdownLite(items.join('\n')));
  const steps = draft.activities.hinh_thanh.content!.steps;
  steps[0] = {
    ...steps[0],
    gv_hs: parseMarkdownLite(
      formulas(20, 20)
        .map((latex) => `GV viết $${latex}$ lên bảng.`)
        .join('\n\n'),
    ),
  };
  return draft;
}

interface AXNode {
  nodeId: string;
  ignored: boolean;
  role?: { value: string };
  name?: { value: string };
  childIds?: string[];
}

interface SpokenMath {
  /** The structure's roles, sorted. */
  structure: string[];
  /** Every part of it. */
  parts: number;
  /** The texts it reads, in order. */
  texts: string[];
}

/**
 * Chromium's accessibility tree of the page under `within` (an accessible name of an
 * ancestor, or the whole page): its formulas in order, and every name and text it reads.
 */
async function accessibilityTree(
  page: Page,
  within?: string,
): Promise<{ maths: SpokenMath[]; read: string[] }> {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = (await cdp.send('Accessibility.getFullAXTree')) as { nodes: AXNode[] };
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const maths: SpokenMath[] = [];
  const read: string[] = [];
  const below = (node: AXNode, visit: (n: AXNode) => void) => {
    visit(node);
    for (const id of node.childIds ?? []) below(byId.get(id)!, visit);
  };
  const walk = (node: AXNode, inside: boolean) => {
    const here = inside || within === undefined || node.name?.value === within;
    if (here && !node.ignored) {
      if (node.name?.value) read.push(node.name.value);
      if (node.role?.value === 'MathMLMath') {
        const roles: string[] = [];
        const texts: string[] = [];
        below(node, (n) => {
          if (n.ignored) return;
          if (n.role?.value.startsWith('MathML')) roles.push(n.role.value);
          if (n.role?.value === 'StaticText') texts.push(n.name?.value ?? '');
        });
        maths.push({
          structure: roles
            .filter((r) => STRUCTURE.test(r))
            .map((r) => r.replace('MathML', ''))
            .sort(),
          parts: roles.length,
          texts,
        });
      }
    }
    for (const id of node.childIds ?? []) walk(byId.get(id)!, here);
  };
  walk(nodes[0], false);
  return { maths, read };
}

/** The sources of the formulas drawn under `root`, in order, from their MathML. */
const drawnSources = (root: Locator) =>
  root
    .locator('.kx-math, .kx-editor-math')
    .evaluateAll((els) =>
      els
        .filter((el) => el.querySelector('.katex-html'))
        .map((el) => el.querySelector('annotation')?.textContent ?? ''),
    );

/** Every formula is read as MathML of its structure; no source is read. */
function expectSpoken(tree: { maths: SpokenMath[]; read: string[] }, sources: string[]) {
  expect(tree.maths).toHaveLength(sources.length);
  tree.maths.forEach((math, i) => {
    const structure = expected.get(sources[i]);
    if (structure) expect(math.structure, sources[i]).toEqual(structure);
    else expect(math.parts, sources[i]).toBeGreaterThan(1);
  });
  for (const source of sources.filter((latex) => expected.has(latex))) {
    expect(
      tree.read.filter((text) => text.includes(source)),
      source,
    ).toEqual([]);
  }
  expect(tree.read.filter((text) => text.includes('\\'))).toEqual([]);
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test('every drawn formula is read from its MathML, on the sheet and in the editors, and exported as an equation', async () => {
  const { page, sheet } = await openStoredPlan(browser, await draftWithShapes());

  const sources = await drawnSources(sheet);
  expectSpoken(await accessibilityTree(page, 'Bản xem trước giáo án'), sources);
  for (const latex of formulas(0, 40)) expect(sources).toContain(latex);

  // The export reads each formula's MathML from the drawing the page keeps of it.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Xuất & Mở trong Word (.docx)' }).click(),
  ]);
  const dir = mkdtempSync(join(tmpdir(), 'formula-speech-'));
  try {
    const file = join(dir, 'plan.docx');
    await download.saveAs(file);
    const doc = execFileSync('unzip', ['-p', file, 'word/document.xml'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
    const count = (tag: string) => doc.split(`<${tag}>`).length - 1;
    expect(count('m:oMath')).toBeGreaterThanOrEqual(sources.length);
    expect(count('m:f')).toBeGreaterThanOrEqual(16);
    expect(count('m:rad')).toBeGreaterThanOrEqual(16);
    expect(count('m:sSup')).toBeGreaterThanOrEqual(8);
    expect(count('m:m')).toBeGreaterThanOrEqual(8);
    expect(doc).not.toContain('\\frac');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }

  // Its editors hold the same formulas, read the same way.
  const activity = page.locator('[aria-labelledby="activity-hinh_thanh"]');
  await activity.getByRole('button', { name: 'Sửa trực tiếp' }).click();
  const editing = activity.locator('[contenteditable="true"]').filter({ hasText: 'GV viết' });
  await editing.locator('.kx-editor-math').nth(19).waitFor();
  await formulasDrawn(page);
  expect(await drawnSources(editing)).toEqual(formulas(20, 20));
  const withEditors = await drawnSources(sheet);
  expect(withEditors.length).toBeGreaterThanOrEqual(sources.length);
  expectSpoken(await accessibilityTree(page, 'Bản xem trước giáo án'), withEditors);
  await page.close();
});

/** Every Vietnamese letter, lower and upper case: with one mark, two, or none KaTeX draws. */
const LETTERS = 'aàáảãạăằắẳẵặâầấẩẫậeèéẻẽẹêềếểễệiìíỉĩịoòóỏõọôồốổỗộơờớởỡợuùúủũụưừứửữựyỳýỷỹỵđ';
const LETTER_WORDS = `${LETTERS} ${LETTERS.toUpperCase()}`;
const SENTENCE = 'là vận tốc lúc bắt đầu hãm phanh';

/** Formulas with Vietnamese words, and the texts a screen reader must read of each. */
const WORDED: [latex: string, texts: string[], structure: string[]][] = [
  [`v_0 \\text{ ${SENTENCE}}`, ['𝑣', '0', ` ${SENTENCE}`], ['Sub']],
  [`\\text{${LETTER_WORDS}}`, [LETTER_WORDS], []],
  [`\\textbf{${LETTER_WORDS}}`, [LETTER_WORDS], []],
  [
    'v_{\\mathrm{đầu}} = \\hat{a} + \\vec{u}',
    ['𝑣', 'đầu', '=', '𝑎', '^', '+', '𝑢', '⃗'],
    ['Over', 'Over', 'Sub'],
  ],
];

test('the words of a formula are read as written, each letter whole, on the sheet and in the editor', async () => {
  const draft = await planDraft(DRAFT_ID, parseMarkdownLite('Năng lực chung.'));
  const steps = draft.activities.hinh_thanh.content!.steps;
  steps[0] = {
    ...steps[0],
    gv_hs: parseMarkdownLite(WORDED.map(([latex]) => `GV viết $${latex}$ lên bảng.`).join('\n\n')),
  };
  const { page } = await openStoredPlan(browser, draft);
  const activity = page.locator('[aria-labelledby="activity-hinh_thanh"]');
  const expectRead = async () => {
    const { maths } = await accessibilityTree(page, 'Bản xem trước giáo án');
    // KaTeX writes a text's spaces as no-break spaces; a reader reads either as a space.
    const read = maths.map((m) => ({
      texts: m.texts.map((t) => t.replace(/\u00a0/gu, ' ')),
      structure: m.structure,
    }));
    for (const [latex, texts, structure] of WORDED) {
      expect(read, latex).toContainEqual({ texts, structure: [...structure].sort() });
    }
  };
  await expectRead();

  await activity.getByRole('button', { name: 'Sửa trực tiếp' }).click();
  const editing = activity.locator('[contenteditable="true"]').filter({ hasText: 'GV viết' });
  await editing
    .locator('.kx-editor-math .katex-html')
    .nth(WORDED.length - 1)
    .waitFor();
  await formulasDrawn(page);
  expect(await drawnSources(editing)).toEqual(WORDED.map(([latex]) => latex));
  await expectRead();
  await page.close();
});
