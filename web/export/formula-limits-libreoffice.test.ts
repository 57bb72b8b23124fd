// A real reader for formulas at the edges of what a document holds: LibreOffice opens a lesson
// plan and an exam paper that hold a formula nested deeper than it reads (it shows as its red
// source), no formula is set below 8 pt, a long product prints whole within the margin, and the
// lines of a chain cut in a justified cell hold no stretched gap.
// MENTARO_KEEP_DOCX=<folder> keeps the .docx and the .pdf there to look at.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PROFILE } from '../lesson-plan/testing/fixtures';
import { fullPlan } from '../lesson-plan/testing/full-plan';
import { parseMarkdownLite } from '../richdoc/markup';
import { LOG_CHAIN } from '../richdoc/testing/long-formulas';
import { MARGIN_LEFT, MARGIN_RIGHT, PAGE_WIDTH, TEXT_WIDTH } from './docx-builder';
import { buildExamPaperDocx } from './exam-paper-documents';
import { buildLessonPlanDocx } from './lesson-plan-docx';
import { all, openDocx } from './testing/docx-package';
import { examInputs } from './testing/exam-inputs';
import { convertToPdf } from './testing/libreoffice';

const repeat = (n: number, term: (i: number) => string, join = '') =>
  Array.from({ length: n }, (_, i) => term(i + 1)).join(join);
/** Brackets nested deeper than LibreOffice reads an equation. */
const DEEP = [
  '('.repeat(115) + 'x' + ')'.repeat(115),
  '\\left('.repeat(120) + 'x' + '\\right)'.repeat(120),
];
const PRODUCT = `${repeat(30, (i) => `(x - ${i})`)} = 0`;
const FACTORS = repeat(40, (i) => `(x + ${i})`);
const MATRIX = `\\begin{pmatrix} ${repeat(3, (r) => repeat(8, (c) => `${r}${c}`, ' & '), ' \\\\ ')} \\end{pmatrix}`;

interface Word {
  text: string;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

let dir: string;
const printed: Record<string, { opened: boolean; text: string; words: Word[]; xml: Document }> = {};
const failures: Record<string, number> = {};

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'formula-limits-reader-'));
  const plan = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội' });
  const deep = parseMarkdownLite(`Sâu $${DEEP[0]}$ và $${DEEP[1]}$ hết.`);
  plan.overview.content = {
    ...plan.overview.content!,
    competencies: parseMarkdownLite(`Giải phương trình $${PRODUCT}$ trong tập số thực.`),
  };
  const hinh = plan.activities.hinh_thanh.content!;
  hinh.steps[1] = {
    ...hinh.steps[1],
    gv_hs: parseMarkdownLite(`GV viết $${LOG_CHAIN}$ lên bảng.`),
    du_kien: { type: 'doc', content: [] },
  };
  // The same plan and paper with a formula nested too deep, each a document of its own.
  const deepPlan = structuredClone(plan);
  deepPlan.overview.content!.competencies = deep;
  const { paper } = examInputs();
  const mcq = paper.slots.find((s) => paper.questions[s.key].content!.kind === 'mcq')!;
  const question = paper.questions[mcq.key].content!;
  if (question.kind !== 'mcq') throw new Error('no multiple-choice question');
  const withQuestion = (content: typeof question) => ({
    ...paper,
    questions: { ...paper.questions, [mcq.key]: { variant: 0, edited: true, content } },
  });
  const options = [`$${FACTORS}$`, `$${MATRIX}$`, '$x = 1$', '$x = 2$'];
  const built = {
    plan: await buildLessonPlanDocx(plan),
    'plan-deep': await buildLessonPlanDocx(deepPlan),
    de: await buildExamPaperDocx(
      withQuestion({ ...question, options: options.map((o) => parseMarkdownLite(o)) }),
    ),
    'de-deep': await buildExamPaperDocx(withQuestion({ ...question, stem: deep })),
  };
  const files = Object.entries(built).map(([name, result]) => {
    failures[name] = result.formulaFailures;
    const file = join(dir, `${name}.docx`);
    writeFileSync(file, result.bytes);
    return file;
  });
  convertToPdf(dir, files, 180_000);
  for (const [name, result] of Object.entries(built)) {
    const pdf = join(dir, `${name}.pdf`);
    const opened = existsSync(pdf);
    const boxes = opened
      ? execFileSync('pdftotext', ['-raw', '-bbox', pdf, '-'], { encoding: 'utf8' })
      : '';
    printed[name] = {
      opened,
      text: opened ? execFileSync('pdftotext', ['-raw', pdf, '-'], { encoding: 'utf8' }) : '',
      words: [
        ...boxes.matchAll(
          /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</gu,
        ),
      ].map(([, left, top, right, bottom, text]) => ({
        left: Number(left),
        top: Number(top),
        right: Number(right),
        bottom: Number(bottom),
        text: text.replace(/&amp;/gu, '&').replace(/&lt;/gu, '<').replace(/&gt;/gu, '>'),
      })),
      xml: openDocx(result.bytes).xml('word/document.xml'),
    };
  }
  const keep = process.env.MENTARO_KEEP_DOCX;
  if (keep) {
    mkdirSync(keep, { recursive: true });
    for (const name of Object.keys(built)) {
      for (const ext of ['docx', 'pdf']) {
        if (existsSync(join(dir, `${name}.${ext}`))) {
          copyFileSync(join(dir, `${name}.${ext}`), join(keep, `formula-limits-${name}.${ext}`));
        }
      }
    }
  }
}, 240_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

test.each(['plan-deep', 'de-deep'])(
  '%s: a formula nested too deep prints as its source, and the document opens',
  (name) => {
    expect(failures[name]).toBe(2);
    expect(printed[name].opened).toBe(true);
    const solid = printed[name].text.replace(/\s+/gu, '');
    expect(solid).toContain(DEEP[0]);
    expect(solid.split('\\left(').length - 1).toBe(120);
    // (A page number may stand between a backslash and its word.)
    expect(solid.split('right)').length - 1).toBe(120);
  },
);

test.each(['plan', 'de'])('%s: no formula run is set below 8 pt', (name) => {
  const sizes = all(printed[name].xml, 'm:r').flatMap((r) =>
    all(r, 'w:sz').map((sz) => Number(sz.getAttribute('w:val'))),
  );
  expect(sizes.filter((size) => size < 16)).toEqual([]);
});

test('a 30-factor product prints whole, within the margin', () => {
  const { words } = printed.plan;
  const start = words.findIndex((w, i) => w.text === 'Giải' && words[i + 1]?.text === 'phương');
  const end = words.findIndex((w, i) => i > start && w.text === 'trong');
  const product = words.slice(start + 3, end);
  const solid = product.map((w) => w.text).join('');
  for (let k = 1; k <= 30; k++) expect(solid, `(x−${k})`).toContain(`(x−${k})`);
  expect(solid).toContain('(x−30)=0');
  const right = (PAGE_WIDTH - MARGIN_RIGHT) / 20;
  expect(product.filter((w) => w.right > right + 1).map((w) => w.text)).toEqual([]);
  // Printed at a size one reads: its words as tall as 8 pt type at least.
  expect(product.filter((w) => w.bottom - w.top < 8).map((w) => w.text)).toEqual([]);
});

test('a run of 40 factors and a 3×8 matrix as options print whole', () => {
  const solid = printed.de.words.map((w) => w.text).join('');
  for (let k = 1; k <= 40; k++) expect(solid, `(x+${k})`).toContain(`(x+${k})`);
  for (const r of [1, 2, 3]) expect(solid).toContain(repeat(8, (c) => `${r}${c}`));
});

test('a cut chain in a justified cell: its lines hold no stretched gap', () => {
  const { words } = printed.plan;
  const start = words.findIndex((w, i) => w.text === 'GV' && words[i + 1]?.text === 'viết');
  const end = words.findIndex((w, i) => i > start && w.text === 'bảng.');
  const chain = words.slice(start, end + 1);
  expect(chain.map((w) => w.text).join('')).toContain('⇔x=6');
  const column = MARGIN_LEFT / 20 + TEXT_WIDTH / 40;
  expect(chain.every((w) => w.right <= column + 1)).toBe(true);
  // The lines after the one the text starts, which the formula's own lines fill.
  const firstLine = chain[0].top;
  const gaps = chain.slice(1).flatMap((w, i) => {
    const before = chain[i];
    const sameLine = Math.abs(w.top - before.top) < 4 && Math.abs(w.top - firstLine) >= 4;
    return sameLine ? [w.left - before.right] : [];
  });
  expect(gaps.length).toBeGreaterThan(20);
  // A space of 13 pt Times is about 3.3 pt, the space beside a relation about 5 pt.
  expect(Math.max(...gaps)).toBeLessThan(8);
});
