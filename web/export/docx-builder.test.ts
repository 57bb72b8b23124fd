import { beforeAll, describe, expect, test } from 'vitest';
import {
  buildDocument,
  docParagraph,
  docTable,
  inlineRuns,
  mmToTwips,
  pageBreakParagraph,
  textCell,
  textParagraph,
  TEXT_WIDTH,
  type CellSpec,
  type TableOptions,
} from './docx-builder';
import { all, openDocx, val, type DocxPackage } from './testing/docx-package';

const attr = (el: Element | undefined, name: string) => el?.getAttribute(name) ?? null;
const first = (root: Element | Document, name: string) => all(root, name)[0];

test.each([
  [20, 1134],
  [30, 1701],
  [15, 850],
  [210, 11906],
  [297, 16838],
])('%d mm is %d twips', (mm, twips) => expect(mmToTwips(mm)).toBe(twips));

describe('a portrait document', () => {
  let pkg: DocxPackage;
  let body: Element;
  const counter = { failures: 0 };

  beforeAll(async () => {
    const merged: CellSpec[][] = [
      [
        textCell('TT', { bold: true, shade: true, vMerge: 'restart' }),
        textCell('Phần I', { bold: true, shade: true, span: 2 }),
      ],
      [textCell('', { vMerge: 'continue' }), textCell('Biết'), textCell('Hiểu')],
      [
        textCell('1'),
        { children: [], keepNext: true },
        textCell('ý', { width: 40, align: 'left' }),
      ],
    ];
    const bytes = await buildDocument({
      title: 'Kế hoạch bài dạy',
      orientation: 'portrait',
      children: [
        textParagraph('Trường THPT Lê Quý Đôn', { caps: true, bold: true, align: 'center' }),
        docParagraph(
          inlineRuns(
            [
              { text: 'Họ và tên: ', bold: true, italic: true, underline: true, size: 24 },
              { br: true },
              { latex: '\\frac{1}{' },
              { latex: 'x^2' },
              { latex: '\\frac{1}{' },
            ],
            counter,
          ),
          { spaceBefore: 120, keepNext: true },
        ),
        pageBreakParagraph(),
        docTable(merged, { bordered: true, columnWidths: [1500, 1500, 3000], headerRows: 2 }),
        docTable([[textCell('A'), textCell('B')]], { bordered: false }),
        textParagraph('trong bảng', { inTable: true }),
      ],
    });
    pkg = openDocx(bytes);
    body = first(pkg.xml('word/document.xml'), 'w:body');
  });

  test('A4 page, margins, and a first page without page number', () => {
    const sect = first(body, 'w:sectPr');
    const size = first(sect, 'w:pgSz');
    expect([attr(size, 'w:w'), attr(size, 'w:h')]).toEqual(['11906', '16838']);
    expect(attr(size, 'w:orient')).not.toBe('landscape');
    const margin = first(sect, 'w:pgMar');
    expect(['w:top', 'w:bottom', 'w:left', 'w:right'].map((a) => attr(margin, a))).toEqual([
      '1134',
      '1134',
      '1701',
      '850',
    ]);
    expect(all(sect, 'w:titlePg')).toHaveLength(1);
    expect(attr(first(sect, 'w:titlePg'), 'w:val')).not.toBe('false');

    const rels = pkg.xml('word/_rels/document.xml.rels');
    const target = (type: string) => {
      const ref = all(sect, 'w:headerReference').find((h) => attr(h, 'w:type') === type)!;
      const rel = all(rels, 'Relationship').find((r) => attr(r, 'Id') === attr(ref, 'r:id'))!;
      return pkg.xml(`word/${attr(rel, 'Target')}`);
    };
    const firstHeader = target('first');
    expect(all(firstHeader, 'w:p')).toHaveLength(1);
    expect(firstHeader.documentElement.textContent).toBe('');
    const otherPages = target('default');
    expect(all(otherPages, 'w:p')).toHaveLength(1);
    expect(val(otherPages, 'w:jc')).toBe('center');
    expect(all(otherPages, 'w:instrText').map((i) => i.textContent?.trim())).toEqual(['PAGE']);
    expect(all(sect, 'w:footerReference')).toHaveLength(0);
  });

  test('Times New Roman in all four slots, 13 pt, 1.4 lines', () => {
    const defaults = first(pkg.xml('word/styles.xml'), 'w:docDefaults');
    const fonts = first(defaults, 'w:rFonts');
    expect(['w:ascii', 'w:hAnsi', 'w:eastAsia', 'w:cs'].map((a) => attr(fonts, a))).toEqual(
      Array(4).fill('Times New Roman'),
    );
    expect([val(defaults, 'w:sz'), val(defaults, 'w:szCs')]).toEqual(['26', '26']);
    const spacing = first(first(defaults, 'w:pPrDefault'), 'w:spacing');
    expect([attr(spacing, 'w:line'), attr(spacing, 'w:lineRule')]).toEqual(['336', 'auto']);
  });

  test('title and creator', () => {
    const core = pkg.xml('docProps/core.xml');
    expect(first(core, 'dc:title').textContent).toBe('Kế hoạch bài dạy');
    expect(first(core, 'dc:creator').textContent).toBe('Tavira AI');
  });

  test('the two list styles', () => {
    const numbering = pkg.xml('word/numbering.xml');
    // (The writer adds a default bullet list of its own, which nothing uses.)
    const level = (format: string, text: string) =>
      all(numbering, 'w:lvl').find(
        (l) => val(l, 'w:numFmt') === format && val(l, 'w:lvlText') === text,
      )!;
    for (const [format, text, hanging] of [
      ['bullet', '–', '240'],
      ['decimal', '%1.', '300'],
    ]) {
      const lvl = level(format, text);
      expect(lvl, format).toBeDefined();
      expect(attr(lvl, 'w:ilvl')).toBe('0');
      expect([val(lvl, 'w:lvlText'), val(lvl, 'w:lvlJc'), val(lvl, 'w:start')]).toEqual([
        text,
        'left',
        '1',
      ]);
      const ind = first(lvl, 'w:ind');
      expect([attr(ind, 'w:left') ?? attr(ind, 'w:start'), attr(ind, 'w:hanging')]).toEqual([
        '360',
        hanging,
      ]);
    }
  });

  test('paragraphs: alignment, spacing, run formatting, capitals with every mark', () => {
    const [title, mixed, pageBreak] = all(body, 'w:p');
    expect(val(title, 'w:jc')).toBe('center');
    expect(title.textContent).toBe('TRƯỜNG THPT LÊ QUÝ ĐÔN');
    expect(all(title, 'w:caps')).toHaveLength(0);
    expect(all(title, 'w:b')).toHaveLength(1);

    expect(val(mixed, 'w:jc')).toBe('both');
    expect(all(mixed, 'w:keepNext')).toHaveLength(1);
    const spacing = first(mixed, 'w:spacing');
    expect(['w:before', 'w:after', 'w:line', 'w:lineRule'].map((a) => attr(spacing, a))).toEqual([
      '120',
      '60',
      '336',
      'auto',
    ]);
    const lead = first(mixed, 'w:r');
    expect([all(lead, 'w:b'), all(lead, 'w:i'), all(lead, 'w:u')].map((l) => l.length)).toEqual([
      1, 1, 1,
    ]);
    expect(val(lead, 'w:u')).toBe('single');
    expect([val(lead, 'w:sz'), val(lead, 'w:szCs')]).toEqual(['24', '24']);
    expect(all(mixed, 'w:br')).toHaveLength(1);

    expect(attr(first(pageBreak, 'w:br'), 'w:type')).toBe('page');
    expect(pageBreak.textContent).toBe('');
  });

  test('formulas: equations inline, failures red with their source and counted each time', () => {
    const mixed = all(body, 'w:p')[1];
    expect(all(mixed, 'm:oMath')).toHaveLength(1);
    const red = all(mixed, 'w:r').filter((r) => val(r, 'w:color') === 'C00000');
    expect(red.map((r) => r.textContent)).toEqual(['\\frac{1}{', '\\frac{1}{']);
    expect(counter.failures).toBe(2);
  });

  test('a bordered table: full width, borders, stretched widths, merges, header rows', () => {
    const table = all(body, 'w:tbl')[0];
    const width = first(table, 'w:tblW');
    expect([attr(width, 'w:w'), attr(width, 'w:type')]).toEqual(['5000', 'pct']);
    const borders = first(table, 'w:tblBorders');
    const sides = ['w:top', 'w:bottom', 'w:left', 'w:right', 'w:insideH', 'w:insideV'];
    for (const side of sides) {
      const b =
        all(borders, side)[0] ??
        all(borders, side.replace('left', 'start').replace('right', 'end'))[0];
      expect([attr(b, 'w:val'), attr(b, 'w:sz'), attr(b, 'w:color')], side).toEqual([
        'single',
        '4',
        '000000',
      ]);
    }
    expect(all(table, 'w:gridCol').map((c) => attr(c, 'w:w'))).toEqual(['1500', '1500', '3000']);

    const rows = all(table, 'w:tr');
    expect(rows.map((r) => all(r, 'w:cantSplit').length)).toEqual([1, 1, 1]);
    expect(rows.map((r) => all(r, 'w:tblHeader').length)).toEqual([1, 1, 0]);

    const cells = rows.map((r) => all(r, 'w:tc'));
    // 1500 : 1500 : 3000 widened to fill 9355 twips.
    const widths = cells.map((row) => row.map((c) => attr(first(c, 'w:tcW'), 'w:w')));
    expect(widths).toEqual([
      ['2339', '7016'],
      ['2339', '2339', '4678'],
      ['2339', '2339', '2000'],
    ]);
    expect(attr(first(cells[2][2], 'w:tcW'), 'w:type')).toBe('pct');
    expect(val(cells[0][1], 'w:gridSpan')).toBe('2');
    expect(val(cells[0][0], 'w:vMerge')).toBe('restart');
    expect(first(cells[1][0], 'w:vMerge')).toBeDefined();
    expect(val(cells[1][0], 'w:vMerge') ?? 'continue').toBe('continue');
    expect(cells.map((row) => row.map((c) => val(c, 'w:vAlign')))).toEqual([
      ['top', 'center'],
      ['top', 'center', 'center'],
      ['center', 'center', 'center'],
    ]);
    const shade = first(cells[0][0], 'w:shd');
    expect([attr(shade, 'w:fill'), attr(shade, 'w:val')]).toEqual(['F2F2F2', 'clear']);
    expect(first(cells[1][1], 'w:shd')).toBeUndefined();
    const margins = first(cells[0][0], 'w:tcMar');
    const side = (s: string, alt: string) => all(margins, s)[0] ?? all(margins, alt)[0];
    expect(
      [
        side('w:top', 'w:top'),
        side('w:bottom', 'w:bottom'),
        side('w:left', 'w:start'),
        side('w:right', 'w:end'),
      ].map((m) => attr(m, 'w:w')),
    ).toEqual(['40', '40', '80', '80']);

    // A cell without children still holds one empty paragraph, kept with the next row.
    const empty = cells[2][1];
    expect(all(empty, 'w:p')).toHaveLength(1);
    expect(empty.textContent).toBe('');
    expect(all(empty, 'w:keepNext')).toHaveLength(1);
    // Text cells: centred unless told otherwise, table spacing.
    expect(val(cells[1][1], 'w:jc')).toBe('center');
    expect(val(cells[2][2], 'w:jc')).toBe('left');
    const spacing = first(cells[1][1], 'w:spacing');
    expect(['w:line', 'w:after'].map((a) => attr(spacing, a))).toEqual(['276', '0']);
  });

  test('a borderless table and table spacing outside a table', () => {
    const table = all(body, 'w:tbl')[1];
    const borders = first(table, 'w:tblBorders');
    expect(
      all(borders, '*').map((b) => [attr(b, 'w:val'), attr(b, 'w:sz'), attr(b, 'w:color')]),
    ).toEqual(Array(6).fill(['none', '0', 'FFFFFF']));
    expect(all(table, 'w:gridCol').map((c) => attr(c, 'w:w'))).toEqual(['4677', '4678']);
    const last = all(body, 'w:p').at(-1)!;
    const spacing = first(last, 'w:spacing');
    expect(['w:line', 'w:after'].map((a) => attr(spacing, a))).toEqual(['276', '0']);
  });
});

describe("a table's last rows keep with the row above them", () => {
  const body = (n: number) => Array.from({ length: n }, (_, i) => [textCell(String(i))]);
  const keptRows = async (rows: CellSpec[][], options: TableOptions) => {
    const doc = openDocx(
      await buildDocument({
        title: 't',
        orientation: 'portrait',
        children: [docTable(rows, options)],
      }),
    ).xml('word/document.xml');
    return all(doc, 'w:tr').map((r) => all(r, 'w:p').every((p) => all(p, 'w:keepNext').length > 0));
  };

  test.each([
    ['the last row by default', 6, { headerRows: 2 }, [false, false, false, false, true, false]],
    [
      'three closing rows',
      6,
      { headerRows: 2, closingRows: 3 },
      [false, false, true, true, true, false],
    ],
    ['never the head for them', 4, { headerRows: 2, closingRows: 3 }, [false, false, true, false]],
    ['a table of two rows', 2, {}, [true, false]],
    ['a table of one row', 1, {}, [false]],
  ] as const)('%s', async (_, n, options, kept) => {
    expect(await keptRows(body(n), { bordered: true, ...options })).toEqual(kept);
  });

  test('every paragraph of a kept cell keeps, and keeps its own look', async () => {
    const doc = openDocx(
      await buildDocument({
        title: 't',
        orientation: 'portrait',
        children: [
          docTable(
            [
              [
                {
                  children: [
                    textParagraph('a', { inTable: true }),
                    textParagraph('b', { bold: true, align: 'left' }),
                  ],
                },
                { children: [], open: 'bottom' },
              ],
              [textCell('Tổng', { bold: true }), { children: [], open: 'top' }],
            ],
            { bordered: true },
          ),
          textParagraph('BẢN ĐẶC TẢ', { pageBreakBefore: true }),
        ],
      }),
    ).xml('word/document.xml');
    const [above, last] = all(doc, 'w:tr').map((r) => all(r, 'w:tc'));
    const paragraphs = [...all(above[0], 'w:p'), ...all(above[1], 'w:p')];
    expect(paragraphs.map((p) => all(p, 'w:keepNext').length)).toEqual([1, 1, 1]);
    expect(paragraphs.map((p) => val(p, 'w:jc'))).toEqual(['both', 'left', 'both']);
    expect(all(paragraphs[1], 'w:b')).toHaveLength(1);
    expect(attr(first(paragraphs[0], 'w:spacing'), 'w:line')).toBe('276');
    expect(all(last[0], 'w:keepNext')).toHaveLength(0);
    // An open edge has no line: the cell reads as one with the cell next to it.
    const edges = [above[1], last[1]].map((c) => {
      const borders = first(c, 'w:tcBorders');
      return [val(borders, 'w:top'), val(borders, 'w:bottom')];
    });
    expect(edges).toEqual([
      [null, 'nil'],
      ['nil', null],
    ]);
    expect(all(all(doc, 'w:p').at(-1)!, 'w:pageBreakBefore')).toHaveLength(1);
  });
});

test('a landscape document turns the page and shares its text width equally', async () => {
  const bytes = await buildDocument({
    title: 'Ma trận',
    orientation: 'landscape',
    children: [docTable([[textCell('1'), textCell('2'), textCell('3')]], { bordered: true })],
  });
  const doc = openDocx(bytes).xml('word/document.xml');
  const size = first(doc, 'w:pgSz');
  expect([attr(size, 'w:w'), attr(size, 'w:h'), attr(size, 'w:orient')]).toEqual([
    '16838',
    '11906',
    'landscape',
  ]);
  const margin = first(doc, 'w:pgMar');
  expect(['w:top', 'w:bottom', 'w:left', 'w:right'].map((a) => attr(margin, a))).toEqual([
    '1134',
    '1134',
    '1701',
    '850',
  ]);
  const grid = all(doc, 'w:gridCol').map((c) => Number(attr(c, 'w:w')));
  expect(grid).toEqual([4762, 4762, 4763]);
  expect(grid.reduce((a, b) => a + b)).toBe(16838 - 1701 - 850);
  expect(all(doc, 'w:tcW').map((c) => attr(c, 'w:w'))).toEqual(['4762', '4762', '4763']);
  expect(TEXT_WIDTH).toBe(9355);
});
