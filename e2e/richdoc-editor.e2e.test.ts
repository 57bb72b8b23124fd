import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import { build, preview, type PreviewServer } from 'vite';
import react from '@vitejs/plugin-react';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './browser';
import { MATH_ERROR_TITLE, MATH_TOO_LARGE_TITLE } from '../web/richdoc/formula-limits';

// The application has no screen with rich fields yet, so these flows run on a small page
// of field sets (web/richdoc/testbed) built here the way the application is built.
const root = fileURLToPath(new URL('../web/richdoc/testbed', import.meta.url));
let outDir: string;
let server: PreviewServer;
let url: string;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'richdoc-testbed-'));
  const config = {
    root,
    configFile: false as const,
    logLevel: 'error' as const,
    plugins: [react()],
    define: { __MENTARO_RELEASE__: 'false' },
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0, target: 'es2022' },
  };
  await build(config);
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0 } });
  url = server.resolvedUrls!.local[0];
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

afterEach(async () => {
  await page?.close();
});

type Doc = { type: 'doc'; content: unknown[] };

const t = (text: string) => ({ type: 'text', text });
const f = (latex: string) => ({ type: 'inlineMath', attrs: { latex } });
const para = (...content: unknown[]) => ({ type: 'paragraph', content });
const item = (...content: unknown[]) => ({ type: 'listItem', content: [para(...content)] });
const doc = (...content: unknown[]) => ({ type: 'doc', content });
/** One card "A" with one field "Ô". */
const oneField = (d: unknown) => [{ name: 'A', fields: [{ id: 'f', label: 'Ô', doc: d }] }];
/** One card "A" with two fields "Ô" and "Ô hai" holding the same document. */
const twoFields = (d: unknown) => [
  {
    name: 'A',
    fields: [
      { id: 'f', label: 'Ô', doc: d },
      { id: 'g', label: 'Ô hai', doc: d },
    ],
  },
];

async function open(cards?: unknown): Promise<Page> {
  page = await browser.newPage();
  if (cards) await page.addInitScript((c) => ((window as any).__testbedCards = c), cards);
  await page.goto(url);
  await page.waitForSelector('.kx-doc', { state: 'attached' });
  return page;
}

/** Replaces window.prompt: answers in turn, and records what was asked. */
async function stubPrompt(p: Page, ...answers: Array<string | null>) {
  await p.evaluate((a) => {
    const w = window as any;
    w.__asked = [];
    w.prompt = (message: string, def: string) => {
      w.__asked.push([message, def]);
      return a.shift() ?? null;
    };
  }, answers);
}

const asked = (p: Page) => p.evaluate(() => (window as any).__asked as Array<[string, string]>);
const commits = (p: Page) =>
  p.evaluate(() => window.__commits) as Promise<Array<{ card: string; docs: Record<string, Doc> }>>;
const count = (p: Page) => p.getByLabel('Số phần đang sửa').textContent();

async function beginEditing(p: Page, card: string) {
  await p.getByRole('button', { name: `Sửa ${card}` }).click();
  await p.getByRole('toolbar').first().waitFor();
}

test('read-only view: paragraph spacing, list indent and the marked broken formula', async () => {
  const bullets = { type: 'bulletList', content: [item(t('c'))] };
  const p = await open(
    oneField(doc(para(t('a')), { type: 'paragraph' }, para(t('b')), bullets, para(f('\\frac{')))),
  );
  const view = p.locator('section[aria-label="A"] .kx-doc');
  const styles = await view.evaluate((el) =>
    [...el.children].map((c) => {
      const s = getComputedStyle(c);
      return [c.tagName, s.marginTop, c.tagName === 'UL' ? s.paddingLeft : ''];
    }),
  );
  expect(styles).toEqual([
    ['P', '0px', ''],
    ['P', '4px', ''],
    ['P', '4px', ''],
    ['UL', '0px', '24px'],
    ['P', '0px', ''],
  ]);
  const err = view.locator('[data-math-error]');
  expect(await err.textContent()).toBe('\\frac{');
  expect(await err.evaluate((el) => getComputedStyle(el).textDecorationStyle)).toBe('wavy');
  expect(await view.locator('.kx-math').count()).toBe(0);
});

test('a decomposed letter draws; formulas too large show marked source within the field', async () => {
  const bomb =
    '\\def\\a{xxxxxxxxxx}\\def\\b{\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a}\\def\\c{\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b}\\c';
  const roots = '\\sqrt{'.repeat(150) + 'x' + '}'.repeat(150);
  const p = await open(
    oneField(doc(para(f('\\text{ca\u0323nh}')), para(t('Bom '), f(bomb)), para(f(roots)))),
  );
  const field = p.locator('section[aria-label="A"] [data-field="f"]');
  // Nothing reaches past the field, in the view and in the editor.
  const overflow = () =>
    field.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return [...el.querySelectorAll('*')].some((c) => {
        const r = c.getBoundingClientRect();
        return r.width > 0 && (r.right > box.right + 1 || r.bottom > box.bottom + 1);
      });
    });
  expect(await field.locator('.kx-math').count()).toBe(1);
  expect(await field.locator('.kx-math').textContent()).toContain('cạnh');
  expect(await field.locator('[data-math-error]').allTextContents()).toEqual([bomb, roots]);
  expect(await overflow()).toBe(false);

  await beginEditing(p, 'A');
  expect(await field.locator('.kx-editor-math[data-math-error]').count()).toBe(2);
  expect(await field.locator('.kx-editor-math .katex-error').count()).toBe(0);
  expect(await overflow()).toBe(false);
});

test('macros that paste their argument over and over are refused as too large, at once', async () => {
  // As a draft or the service may hold them: the first held the page for minutes.
  const repeater = (copies: number) => `\\def\\d#1{${'#1'.repeat(copies)}}`;
  const bombs = [
    `${repeater(31)}\\d{\\d{\\d{${'x'.repeat(1800)}}}}`,
    `${repeater(31)}\\d{\\d{${'x'.repeat(1800)}}}`,
    `${repeater(600)}\\d{${'x'.repeat(600)}}`,
  ];
  const p = await open(oneField(doc(...bombs.map((bomb) => para(f(bomb))), para(f('\\frac{')))));
  const field = p.locator('section[aria-label="A"] [data-field="f"]');
  const titles = (selector: string) =>
    field.locator(selector).evaluateAll((els) => els.map((el) => el.getAttribute('title')));
  const expected = [...bombs.map(() => MATH_TOO_LARGE_TITLE), MATH_ERROR_TITLE];
  // Polled: the view draws its formulas in slices after it shows.
  await expect.poll(() => titles('[data-math-error]'), { timeout: 30_000 }).toEqual(expected);

  await beginEditing(p, 'A');
  // The editor draws a formula that does not parse itself, in KaTeX's error colour.
  await expect
    .poll(() => titles('.kx-editor-math[data-math-error]'), { timeout: 30_000 })
    .toEqual(bombs.map(() => MATH_TOO_LARGE_TITLE));
});

test('the editor is fetched on first use; typing, marks, $$…$$ and the toolbar state', async () => {
  const p = await open();
  const scripts: string[] = [];
  p.on('request', (r) => r.resourceType() === 'script' && scripts.push(r.url()));
  expect(scripts.some((s) => s.includes('rich-editor'))).toBe(false);

  await beginEditing(p, 'Câu 1');
  expect(scripts.some((s) => s.includes('rich-editor'))).toBe(true);
  expect(await p.getByRole('toolbar', { name: 'Định dạng: Đề bài' }).isVisible()).toBe(true);

  const box = p.getByRole('textbox', { name: 'Đề bài' });
  await box.focus();
  await p.keyboard.press('Control+End');
  await p.keyboard.type(' Thêm $$a+b$$ cuối');
  for (let i = 0; i < 4; i++) await p.keyboard.press('Shift+ArrowLeft');
  const bold = p.getByRole('button', { name: 'Đậm', exact: true }).first();
  await bold.click();
  expect(await bold.getAttribute('aria-pressed')).toBe('true');
  await p.keyboard.press('Control+i');
  const italic = p.getByRole('button', { name: 'Nghiêng', exact: true }).first();
  expect(await italic.getAttribute('aria-pressed')).toBe('true');
  await p.screenshot({ path: '/tmp/richdoc-editor.png' });

  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  const para = (c.docs.stem.content[0] as { content: unknown[] }).content;
  expect(para.slice(-4)).toEqual([
    { type: 'text', text: '. Thêm ' },
    { type: 'inlineMath', attrs: { latex: 'a+b' } },
    { type: 'text', text: ' ' },
    { type: 'text', text: 'cuối', marks: [{ type: 'bold' }, { type: 'italic' }] },
  ]);
  // A field left untouched commits exactly what it held.
  expect(c.docs.solution).toEqual({
    type: 'doc',
    content: [
      {
        type: 'bulletList',
        content: [item(t('Tính '), f("y'")), item(t('Lập bảng'))],
      },
    ],
  });
  // Back to the read-only view, with KaTeX's own fonts served by the page.
  await p.waitForSelector('section[aria-label="Câu 1"] .kx-doc .kx-math');
  await p.evaluate(() => document.fonts.ready);
  const fonts = await p.evaluate(() =>
    [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
  );
  expect(fonts.some((f) => f.includes('KaTeX'))).toBe(true);
  await p.screenshot({ path: '/tmp/richdoc-view.png' });
});

test('inserting a formula through the prompt, at the start of the selection', async () => {
  const p = await open(oneField(doc(para(t('abcd')))));
  await beginEditing(p, 'A');
  await p.getByRole('textbox', { name: 'Ô' }).focus();
  await p.keyboard.press('Control+Home');
  await p.keyboard.press('ArrowRight');
  await p.keyboard.press('Shift+ArrowRight');
  await p.keyboard.press('Shift+ArrowRight');
  await stubPrompt(p, null, '   ', '  \\frac{1}{2} ');
  const insert = p.getByRole('button', { name: 'Chèn công thức' });
  expect(await insert.getAttribute('aria-pressed')).toBeNull();
  await insert.click();
  await insert.click();
  expect(await p.locator('.kx-editor-math').count()).toBe(0);
  await insert.click();
  expect(await asked(p)).toEqual(Array(3).fill(['Nhập công thức LaTeX (ví dụ: x^2 + 1):', '']));
  await p.locator('.kx-editor-math .katex').waitFor();
  expect(await p.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Ô');
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs.f.content).toEqual([para(t('a'), f('\\frac{1}{2}'), t('bcd'))]);
});

test('clicking a formula edits it, blank deletes it, cancel keeps it', async () => {
  const p = await open(oneField(doc(para(f('x'), t(' và '), f('y'), t(' và '), f('\\frac{1}{')))));
  await beginEditing(p, 'A');
  const math = p.locator('.kx-editor-math');
  // A broken formula is drawn in the editor with KaTeX's error look and its message.
  expect(await math.nth(2).locator('.katex-error').getAttribute('title')).toMatch(/ParseError/);
  await stubPrompt(p, 'z^2', null, '  ');
  await math.nth(0).click();
  await math.nth(1).click();
  await math.nth(1).click();
  expect(await asked(p)).toEqual([
    ['Nhập công thức LaTeX (ví dụ: x^2 + 1):', 'x'],
    ['Nhập công thức LaTeX (ví dụ: x^2 + 1):', 'y'],
    ['Nhập công thức LaTeX (ví dụ: x^2 + 1):', 'y'],
  ]);
  expect(await math.count()).toBe(2);
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs.f.content).toEqual([para(f('z^2'), t(' và  và '), f('\\frac{1}{'))]);
  // In the read-only view the broken one shows its source, marked.
  const err = p.locator('[data-math-error]');
  expect(await err.textContent()).toBe('\\frac{1}{');
  expect(await err.getAttribute('title')).toBe('Công thức chưa đúng cú pháp');
});

test('"3. " begins a numbered list that shows 3 and commits without a start number', async () => {
  const p = await open(oneField(doc()));
  await beginEditing(p, 'A');
  await p.getByRole('textbox', { name: 'Ô' }).focus();
  await p.keyboard.type('3. ba');
  await p.keyboard.press('Enter');
  await p.keyboard.type('bốn');
  expect(await p.locator('.kx-editor ol').getAttribute('start')).toBe('3');
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs.f.content).toEqual([
    {
      type: 'orderedList',
      content: [item(t('ba')), item(t('bốn'))],
    },
    // The editor keeps a paragraph after a list that ends the document.
    { type: 'paragraph' },
  ]);
  const ol = p.locator('.kx-doc ol');
  expect(await ol.getAttribute('start')).toBeNull();
  expect(await ol.evaluate((el) => getComputedStyle(el).listStyleType)).toBe('decimal');
});

test('"Xong" without typing commits every field as it was stored', async () => {
  // Each editor holds a paragraph after the list that the stored document does not.
  const list = doc(para(t('Mục tiêu')), {
    type: 'bulletList',
    content: [item(t('a')), item(f('x^2'))],
  });
  const p = await open(twoFields(list));
  await beginEditing(p, 'A');
  await p.getByRole('textbox', { name: 'Ô hai' }).waitFor();
  expect(await p.getByRole('textbox', { name: 'Ô', exact: true }).locator('> p').count()).toBe(2);
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs).toEqual({ f: list, g: list });
});

test('pasted strike-through, headings and links arrive as plain model content', async () => {
  const p = await open(oneField(doc()));
  await beginEditing(p, 'A');
  await p.getByRole('textbox', { name: 'Ô' }).focus();
  await p.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData(
      'text/html',
      '<h2>Tiêu đề</h2><p>a <s>gạch</s> <a href="javascript:alert(1)">liên kết</a> <code>mã</code></p>',
    );
    dt.setData('text/plain', 'Tiêu đề\na gạch liên kết mã');
    const paste = new ClipboardEvent('paste', {
      clipboardData: dt,
      bubbles: true,
      cancelable: true,
    });
    document.activeElement!.dispatchEvent(paste);
  });
  expect(
    await p.locator('.kx-editor s, .kx-editor a, .kx-editor h2, .kx-editor code').count(),
  ).toBe(0);
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs.f.content).toEqual([
    { type: 'paragraph', content: [{ type: 'text', text: 'Tiêu đề' }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'a gạch liên kết mã' }] },
  ]);
});

test('a document with an empty text node keeps its other content after "Xong"', async () => {
  const stored = {
    type: 'doc',
    content: [
      para(t('Trước'), t(''), f('x')),
      { type: 'bulletList', content: [] },
      { type: 'bulletList', content: [{ type: 'listItem', content: [] }] },
      { type: 'paragraph', content: [{ type: 'text', text: 'Sau' }] },
    ],
  };
  const p = await open(twoFields(stored));
  await beginEditing(p, 'A');
  expect(await p.getByRole('textbox', { name: 'Ô', exact: true }).textContent()).toContain('Trước');
  // One field is edited, the other is left alone.
  await p.getByRole('textbox', { name: 'Ô', exact: true }).focus();
  await p.keyboard.press('Control+End');
  await p.keyboard.type(' nữa');
  await p.getByRole('button', { name: 'Xong' }).click();
  const [c] = await commits(p);
  expect(c.docs.f.content).toEqual([
    para(t('Trước'), f('x')),
    { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph' }] }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'Sau nữa' }] },
  ]);
  expect(c.docs.g).toEqual(stored);
});

test('two open field sets count 2; closing one counts 1, the other 0', async () => {
  const p = await open();
  expect(await count(p)).toBe('0');
  await beginEditing(p, 'Câu 1');
  await p.getByRole('button', { name: 'Sửa Câu 2' }).click();
  await p.getByRole('toolbar', { name: 'Định dạng: Đề bài câu 2' }).waitFor();
  expect(await count(p)).toBe('2');
  await p.screenshot({ path: '/tmp/richdoc-two-editors.png', fullPage: true });
  await p.locator('section[aria-label="Câu 2"]').getByRole('button', { name: 'Hủy sửa' }).click();
  expect(await count(p)).toBe('1');
  await p.getByRole('button', { name: 'Xong' }).click();
  expect(await count(p)).toBe('0');
  expect((await commits(p)).map((c) => c.card)).toEqual(['Câu 1']);
});
