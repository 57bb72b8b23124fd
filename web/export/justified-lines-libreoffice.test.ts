// A real reader for justified lines that hold formulas: LibreOffice prints a lesson plan whose
// step cells hold sentences running into long formulas, after leads of every length, and the
// same plan without the formulas; no printed line of the first has a gap between its words
// wider than the second's widest, before, inside or after a formula.
// MENTARO_KEEP_DOCX=<folder> keeps the .docx and the .pdf there to look at.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PROFILE } from '../lesson-plan/testing/fixtures';
import { fullPlan } from '../lesson-plan/testing/full-plan';
import { parseMarkdownLite } from '../richdoc/markup';
import { DISTANCE_3D, LOG_CHAIN } from '../richdoc/testing/long-formulas';
import { MARGIN_LEFT, TEXT_WIDTH } from './docx-builder';
import { buildLessonPlanDocx } from './lesson-plan-docx';
import { convertToPdf } from './testing/libreoffice';

const FORMULAS = [
  LOG_CHAIN,
  DISTANCE_3D,
  `${Array.from({ length: 14 }, (_, i) => `(x - ${i + 1})`).join('')} = 0`,
  '\\frac{a + b}{2} \\ge \\sqrt{ab} \\Leftrightarrow a + b - 2\\sqrt{ab} \\ge 0 ' +
    '\\Leftrightarrow (\\sqrt{a} - \\sqrt{b})^2 \\ge 0',
  'A = \\begin{pmatrix} 1,2 & 2,5 & 3,1 & 4,8 & 5,0 \\\\ 6,3 & 7,7 & 8,2 & 9,9 & 10,4 \\end{pmatrix}',
];
const SENTENCE =
  'Giáo viên yêu cầu học sinh thảo luận theo nhóm, viết kết quả lên bảng phụ, ' +
  'nhắc lại khoảng cách giữa hai điểm, bất đẳng thức Cô-si và ma trận số liệu đo:';
/** The sentence's last words, from two to all of them: each formula starts at every place of a line. */
const LEADS = Array.from({ length: 12 }, (_, i) =>
  SENTENCE.split(' ')
    .slice(-(2 * i + 2))
    .join(' '),
);
const TAIL = 'rồi cả lớp nhận xét kết quả của bạn.';

/** A word as pdftotext reads it: its page and edges, in points. */
interface Word {
  text: string;
  page: number;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

let dir: string;
const printed: Record<'with' | 'without', Word[]> = { with: [], without: [] };

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'justified-lines-'));
  const base = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội' });
  const files = await Promise.all(
    (['with', 'without'] as const).map(async (kind) => {
      const plan = structuredClone(base);
      const paragraphs = LEADS.flatMap((lead) =>
        FORMULAS.map((latex) =>
          kind === 'with' ? `${lead} $${latex}$ ${TAIL}` : `${lead} ${TAIL}`,
        ),
      );
      const half = Math.ceil(paragraphs.length / 2);
      const hinh = plan.activities.hinh_thanh.content!;
      hinh.steps[1] = {
        ...hinh.steps[1],
        gv_hs: parseMarkdownLite(paragraphs.slice(0, half).join('\n\n')),
        du_kien: parseMarkdownLite(paragraphs.slice(half).join('\n\n')),
      };
      const built = await buildLessonPlanDocx(plan);
      expect(built.formulaFailures).toBe(0);
      const file = join(dir, `${kind}.docx`);
      writeFileSync(file, built.bytes);
      return file;
    }),
  );
  convertToPdf(dir, files, 180_000);
  for (const kind of ['with', 'without'] as const) {
    const boxes = execFileSync('pdftotext', ['-bbox', join(dir, `${kind}.pdf`), '-'], {
      encoding: 'utf8',
    });
    printed[kind] = boxes.split('<page ').flatMap((page, n) =>
      [
        ...page.matchAll(
          /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</gu,
        ),
      ].map(([, left, top, right, bottom, text]) => ({
        text,
        page: n,
        left: Number(left),
        top: Number(top),
        right: Number(right),
        bottom: Number(bottom),
      })),
    );
  }
  const keep = process.env.MENTARO_KEEP_DOCX;
  if (keep) {
    mkdirSync(keep, { recursive: true });
    for (const kind of ['with', 'without']) {
      for (const ext of ['docx', 'pdf']) {
        copyFileSync(join(dir, `${kind}.${ext}`), join(keep, `justified-lines-${kind}.${ext}`));
      }
    }
  }
}, 240_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

/**
 * A word of the text: set at 13 pt, pdftotext gives it a box 1.3 times as tall; a formula's
 * glyphs are set at 12 pt or smaller.
 */
const isText = (w: Word) => Math.abs(w.bottom - w.top - 13 * 1.3) < 0.2;

/**
 * The gaps on each printed line after each word of text, before what follows it (a word or a
 * formula): each line with its widest gap and the words around it.
 */
function widestGaps(words: readonly Word[]): { line: string; gap: number }[] {
  // The steps' table has two columns: a line of each is a line of its own.
  const side = (w: Word) => (w.left < (MARGIN_LEFT + TEXT_WIDTH / 2) / 20 ? 0 : 1);
  const lines = new Map<string, Word[]>();
  for (const w of words.filter(isText)) {
    const key = `${w.page} ${side(w)} ${w.top.toFixed(1)}`;
    lines.set(key, [...(lines.get(key) ?? []), w]);
  }
  return [...lines.values()].map((texts) => {
    const { page, top, bottom } = texts[0];
    const onLine = words
      .filter(
        (w) =>
          w.page === page &&
          side(w) === side(texts[0]) &&
          // Scripts, a fraction's parts and tall brackets stand higher or lower, on the line.
          Math.min(w.bottom, bottom) - Math.max(w.top, top) > 2,
      )
      .sort((a, b) => a.left - b.left);
    let gap = 0;
    let at = '';
    onLine.slice(1).forEach((w, i) => {
      const before = onLine[i];
      // After a word: a formula's box may keep room of its own after its last glyph.
      if (!isText(before)) return;
      if (w.left - before.right > gap) {
        gap = w.left - before.right;
        at = `${before.text}|${w.text}`;
      }
    });
    return { line: `${gap.toFixed(1)} ${at}: ${onLine.map((w) => w.text).join(' ')}`, gap };
  });
}

test('no line holding a formula is stretched more than the plan without them', () => {
  const without = widestGaps(printed.without);
  const ordinary = Math.max(...without.map((l) => l.gap));
  // A space of 13 pt Times is 3.25 pt; ordinary lines of a cell stretch it to a few more.
  expect(ordinary).toBeGreaterThan(3.25);
  expect(ordinary).toBeLessThan(10);
  const lines = widestGaps(printed.with);
  expect(lines.length).toBeGreaterThan(without.length);
  const stretched = lines.filter((l) => l.gap > ordinary + 0.5).map((l) => l.line);
  expect(stretched).toEqual([]);
  // Every formula and every sentence printed whole.
  const solid = printed.with.map((w) => w.text).join('');
  expect(solid.split('⇔x=6').length - 1).toBe(LEADS.length);
  expect(solid.split('(x−14)=0').length - 1).toBe(LEADS.length);
  expect(solid.split('bạn.').length - 1).toBe(LEADS.length * FORMULAS.length);
});
