// The A4 layer under every Word document of the program: page, fonts, spacing, the two list
// styles, the table look, the page-number header and the properties. Inline items (text,
// breaks, formulas) become Word runs; every formula goes through the math conversion and
// the ones it cannot convert are printed red and counted.
import {
  AlignmentType,
  BorderStyle,
  Document,
  Header,
  LevelFormat,
  LineRuleType,
  Packer,
  PageBreak,
  PageNumber,
  PageOrientation,
  Paragraph,
  ShadingType,
  Table,
  TableCell,
  TableRow,
  TextRun,
  UnderlineType,
  VerticalAlignTable,
  VerticalMergeType,
  WidthType,
  type ParagraphChild,
} from 'docx';
import { EM_TWIPS, equationPieces } from './equation-lines';
import { formulaToWordMath } from './latex-to-word-math';
import { exactly, LineSetter, textEms } from './line-setting';

/** Millimetres to twips (1440 per inch), rounded. */
export function mmToTwips(mm: number): number {
  return Math.round((mm * 1440) / 25.4);
}

export const PAGE_WIDTH = mmToTwips(210); // 11906
export const PAGE_HEIGHT = mmToTwips(297); // 16838
export const MARGIN_TOP = mmToTwips(20); // 1134
export const MARGIN_BOTTOM = mmToTwips(20); // 1134
export const MARGIN_LEFT = mmToTwips(30); // 1701
export const MARGIN_RIGHT = mmToTwips(15); // 850
/** Portrait text width; the document builders size their columns from it. */
export const TEXT_WIDTH = PAGE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT; // 9355
/** Text width of a landscape page: what a landscape table fills. */
export const LANDSCAPE_TEXT_WIDTH = PAGE_HEIGHT - MARGIN_LEFT - MARGIN_RIGHT; // 14287

export const DOCUMENT_FONT = 'Times New Roman';
/** 13 pt, in half-points. */
export const BODY_SIZE = 26;
/** 1.4 lines, and 1.15 lines in table cells (240ths of a line). */
export const LINE_SPACING = 336;
export const TABLE_LINE_SPACING = 276;
export const FORMULA_FAILURE_COLOR = 'C00000';
export const DOCUMENT_CREATOR = 'Tavira AI';

export const BULLET_LIST = 'kx-bullet';
export const NUMBER_LIST = 'kx-number';

export type Orientation = 'portrait' | 'landscape';
export type Align = 'left' | 'center' | 'right' | 'justify';
export type ListKind = 'bullet' | 'number';

/** One item of inline content: a line break, a formula (LaTeX without $), or text. */
export type DocxInline =
  | { br: true }
  | { latex: string }
  | {
      text: string;
      bold?: boolean;
      italic?: boolean;
      underline?: boolean;
      /** Printed in capitals (Vietnamese rules, every diacritic kept). */
      caps?: boolean;
      /** Half-points. */
      size?: number;
    };

export interface FormulaCounter {
  failures: number;
  /** Formula parts too wide for their column even at the least size, when counted. */
  overflows?: number;
}

/** Shared by everything that goes into one document. */
export interface BuildContext {
  counter: FormulaCounter;
  /** `n` is the last list instance handed out. */
  listSeq: { n: number };
  inTable: boolean;
  /** Every paragraph keeps with the next (a question's stem with its options). */
  keepNext?: boolean;
  /** Twips of the column the paragraphs are set in; the page's text width when absent. */
  width?: number;
}

/** What every Word document builder returns. */
export interface DocxBuildResult {
  bytes: Uint8Array;
  /** Ends in ".docx". */
  fileName: string;
  formulaFailures: number;
}

export function createBuildContext(): BuildContext {
  return { counter: { failures: 0 }, listSeq: { n: 0 }, inTable: false };
}

/** Twips between a table cell's edge and its text, on each side. */
export const CELL_MARGIN = 80;
/** Twips a list paragraph's text is indented. */
export const LIST_INDENT = 360;

/**
 * The same document context for the content of a table cell (same counter and lists), whose
 * column is `columnWidth` twips wide; half the page's text width when not given.
 */
export function inTableContext(ctx: BuildContext, columnWidth = TEXT_WIDTH / 2): BuildContext {
  return { ...ctx, inTable: true, width: columnWidth - 2 * CELL_MARGIN };
}

/** The same document context for text that keeps with what follows it. */
export function keptWithNextContext(ctx: BuildContext): BuildContext {
  return { ...ctx, keepNext: true };
}

/** A new list instance: its numbering starts again at 1. */
export function nextListInstance(ctx: BuildContext): number {
  ctx.listSeq.n += 1;
  return ctx.listSeq.n;
}

export interface ParagraphOptions {
  /** Default "justify". */
  align?: Align;
  keepNext?: boolean;
  /** Starts a new page. */
  pageBreakBefore?: boolean;
  /** In a table cell: tighter lines and nothing after by default. */
  inTable?: boolean;
  /** Twips; default 0. */
  spaceBefore?: number;
  /** Twips; default 60, or 0 in a table. */
  spaceAfter?: number;
  list?: ListKind;
  listInstance?: number;
}

export interface RunFormat {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  caps?: boolean;
  size?: number;
}

export type TextParagraphOptions = ParagraphOptions & RunFormat;

const ALIGNMENT = {
  left: AlignmentType.LEFT,
  center: AlignmentType.CENTER,
  right: AlignmentType.RIGHT,
  justify: AlignmentType.JUSTIFIED,
} as const;

const yes = (flag: boolean | undefined) => (flag ? true : undefined);

type TextItem = Extract<DocxInline, { text: string }>;

function textRun(text: string, item: TextItem): TextRun {
  return new TextRun({
    text,
    bold: yes(item.bold),
    italics: yes(item.italic),
    underline: item.underline ? { type: UnderlineType.SINGLE } : undefined,
    size: item.size,
    sizeComplexScript: item.size,
  });
}

/** What a paragraph is set from: a word or spaces of one text item, or an equation, a break. */
type Part = { text: string; item: TextItem } | { child: ParagraphChild };

/** A formula that could not be converted: its source in red. */
const failedFormula = (latex: string): TextItem & { failed: true } => ({
  text: latex,
  failed: true,
});

/**
 * Word runs and equations for inline items set in a column `width` twips wide; failed
 * formulas are counted in `counter`. A line that a formula would leave stretched ends with a
 * line break (see line-setting.ts).
 */
export function inlineRuns(
  items: readonly DocxInline[],
  counter: FormulaCounter,
  width = TEXT_WIDTH,
): ParagraphChild[] {
  const setter = new LineSetter(width / EM_TWIPS);
  const overflows = { overflows: 0 };
  const parts: Part[] = [];
  const addText = (text: string, item: TextItem) => {
    const scale = (item.size ?? BODY_SIZE) / BODY_SIZE;
    for (const piece of text.split(/( +)/u)) {
      if (piece === '') continue;
      const index = parts.push({ text: piece, item }) - 1;
      const ems = textEms(piece, item) * scale;
      if (piece.startsWith(' ')) setter.space(ems, piece.length);
      else setter.add(index, exactly(ems));
    }
  };
  for (const item of items) {
    if ('br' in item) {
      parts.push({ child: new TextRun({ break: 1, text: '' }) });
      setter.lineBreak();
    } else if ('latex' in item) {
      // A formula too large for the page fails here as well.
      const converted = formulaToWordMath(item.latex);
      if (!converted.ok) {
        counter.failures += 1;
        addText(item.latex, failedFormula(item.latex));
        continue;
      }
      const pieces = equationPieces(item.latex, converted, width, setter.roomLeft(), overflows);
      for (const piece of pieces) {
        setter.add(parts.push({ child: piece.math }) - 1, piece.extent, piece.opensLine);
      }
    } else {
      addText(item.caps ? item.text.toLocaleUpperCase('vi') : item.text, item);
    }
  }
  setter.finish();
  if (counter.overflows !== undefined) counter.overflows += overflows.overflows;

  // The words and spaces of one item make one run, unless a line break goes between them.
  const runs: ParagraphChild[] = [];
  let text: { text: string; item: TextItem } | null = null;
  const flush = () => {
    if (text === null) return;
    runs.push(
      'failed' in text.item
        ? new TextRun({ text: text.text, color: FORMULA_FAILURE_COLOR })
        : textRun(text.text, text.item),
    );
    text = null;
  };
  parts.forEach((part, i) => {
    if (setter.breaks.has(i)) {
      flush();
      runs.push(new TextRun({ break: 1, text: '' }));
    }
    if (!('text' in part)) {
      flush();
      runs.push(part.child);
    } else if (text !== null && text.item === part.item) {
      text.text += part.text;
    } else {
      flush();
      text = { ...part };
    }
  });
  flush();
  return runs;
}

export function docParagraph(
  runs: readonly ParagraphChild[],
  options: ParagraphOptions = {},
): Paragraph {
  const inTable = options.inTable ?? false;
  return new Paragraph({
    children: [...runs],
    alignment: ALIGNMENT[options.align ?? 'justify'],
    keepNext: yes(options.keepNext),
    pageBreakBefore: yes(options.pageBreakBefore),
    spacing: {
      line: inTable ? TABLE_LINE_SPACING : LINE_SPACING,
      lineRule: LineRuleType.AUTO,
      before: options.spaceBefore ?? 0,
      after: options.spaceAfter ?? (inTable ? 0 : 60),
    },
    numbering: options.list
      ? {
          reference: options.list === 'bullet' ? BULLET_LIST : NUMBER_LIST,
          level: 0,
          instance: options.listInstance,
        }
      : undefined,
  });
}

/** A paragraph of one plain-text run (plain text holds no formula). */
export function textParagraph(text: string, options: TextParagraphOptions = {}): Paragraph {
  const { bold, italic, underline, caps, size, ...paragraph } = options;
  return docParagraph(
    inlineRuns([{ text, bold, italic, underline, caps, size }], { failures: 0 }),
    {
      ...paragraph,
    },
  );
}

/** A paragraph that holds only a page break. */
export function pageBreakParagraph(): Paragraph {
  return new Paragraph({ children: [new PageBreak()] });
}

export interface CellSpec {
  /** The cell's paragraphs; an empty cell still gets one empty paragraph. */
  children: readonly Paragraph[];
  /** Grid columns covered; 1 when absent. */
  span?: number;
  vMerge?: 'restart' | 'continue';
  /** Keep-with-next of the empty paragraph of a cell without children. */
  keepNext?: boolean;
  /** Grey background. */
  shade?: boolean;
  /** Width in percent of the table. */
  width?: number;
  /** An edge drawn without its line: the cell reads as one with its neighbour there. */
  open?: 'top' | 'bottom';
}

export interface TextCellOptions {
  span?: number;
  vMerge?: 'restart' | 'continue';
  keepNext?: boolean;
  shade?: boolean;
  width?: number;
  open?: 'top' | 'bottom';
  /** Default "center". */
  align?: Align;
  bold?: boolean;
  italic?: boolean;
}

/** A cell of one text paragraph, centred unless told otherwise. */
export function textCell(text: string, options: TextCellOptions = {}): CellSpec {
  const { align, bold, italic, keepNext, ...cell } = options;
  return {
    ...cell,
    keepNext,
    children: [
      textParagraph(text, { inTable: true, align: align ?? 'center', bold, italic, keepNext }),
    ],
  };
}

export interface TableOptions {
  bordered: boolean;
  /** Twips; widened in proportion when they do not fill the text width. */
  columnWidths?: readonly number[];
  /** Leading rows repeated at the top of each page. */
  headerRows?: number;
  /**
   * Trailing rows that close the table (totals); 1 when absent. They keep with the row
   * above them, so no page holds only the repeated head and the table's closing rows.
   */
  closingRows?: number;
}

/**
 * A table as the document builders describe it. It becomes a Word table when the document
 * is built, because its width depends on the page's orientation.
 */
export class DocTable {
  constructor(
    readonly rows: readonly (readonly CellSpec[])[],
    readonly options: TableOptions,
  ) {}

  /** The Word table for a text width of `available` twips. */
  toTable(available: number): Table {
    const columns = Math.max(
      1,
      ...this.rows.map((r) => r.reduce((sum, c) => sum + (c.span ?? 1), 0)),
    );
    const grid = this.options.columnWidths
      ? [...this.options.columnWidths]
      : equalShares(available, columns);
    const total = grid.reduce((a, b) => a + b, 0);
    // Never narrower than given: short grids are stretched to fill the line.
    const scale = total > 0 && total < available ? available / total : 1;
    const header = this.options.headerRows ?? 0;
    const last = this.rows.length - 1;
    const keptFrom = Math.max(header, last - (this.options.closingRows ?? 1));

    const rows = this.rows.map((cells, i) => {
      let column = 0;
      const kept = i >= keptFrom && i < last;
      const rowCells = cells.map((spec) => {
        const span = spec.span ?? 1;
        const spanned = grid.slice(column, column + span).reduce((a, b) => a + b, 0);
        column += span;
        return tableCell(kept ? keptWithNext(spec) : spec, Math.round(spanned * scale));
      });
      return new TableRow({
        children: rowCells,
        cantSplit: true,
        tableHeader: i < header ? true : undefined,
      });
    });

    const line = this.options.bordered
      ? { style: BorderStyle.SINGLE, size: 4, color: '000000' }
      : { style: BorderStyle.NONE, size: 0, color: 'FFFFFF' };
    return new Table({
      rows,
      width: { size: 100, type: WidthType.PERCENTAGE },
      columnWidths: grid,
      borders: {
        top: line,
        bottom: line,
        left: line,
        right: line,
        insideHorizontal: line,
        insideVertical: line,
      },
    });
  }
}

/** The cell with every paragraph kept with the next: Word and LibreOffice keep its row so. */
function keptWithNext(spec: CellSpec): CellSpec {
  return {
    ...spec,
    keepNext: true,
    children: spec.children.map((p) =>
      p.options.keepNext ? p : new Paragraph({ ...p.options, keepNext: true }),
    ),
  };
}

function equalShares(total: number, parts: number): number[] {
  const share = Math.floor(total / parts);
  return Array.from({ length: parts }, (_, i) =>
    i === parts - 1 ? total - share * (parts - 1) : share,
  );
}

function tableCell(spec: CellSpec, gridWidth: number): TableCell {
  const children =
    spec.children.length > 0
      ? [...spec.children]
      : [docParagraph([], { inTable: true, keepNext: spec.keepNext })];
  return new TableCell({
    children,
    columnSpan: spec.span && spec.span > 1 ? spec.span : undefined,
    verticalMerge:
      spec.vMerge === 'restart'
        ? VerticalMergeType.RESTART
        : spec.vMerge === 'continue'
          ? VerticalMergeType.CONTINUE
          : undefined,
    verticalAlign: spec.vMerge ? VerticalAlignTable.TOP : VerticalAlignTable.CENTER,
    shading: spec.shade ? { fill: 'F2F2F2', type: ShadingType.CLEAR, color: 'auto' } : undefined,
    borders: spec.open ? { [spec.open]: { style: BorderStyle.NIL } } : undefined,
    width:
      spec.width !== undefined
        ? { size: spec.width, type: WidthType.PERCENTAGE }
        : { size: gridWidth, type: WidthType.DXA },
    margins: { top: 40, bottom: 40, left: CELL_MARGIN, right: CELL_MARGIN },
  });
}

export function docTable(rows: readonly (readonly CellSpec[])[], options: TableOptions): DocTable {
  return new DocTable(rows, options);
}

/** What a document body is made of, in order. */
export type DocxBlock = Paragraph | DocTable;

export interface DocumentSpec {
  title: string;
  orientation: Orientation;
  children: readonly DocxBlock[];
}

const numberingLevel = (format: 'bullet' | 'decimal', text: string, hanging: number) => ({
  level: 0,
  format: format === 'bullet' ? LevelFormat.BULLET : LevelFormat.DECIMAL,
  text,
  alignment: AlignmentType.LEFT,
  style: { paragraph: { indent: { left: LIST_INDENT, hanging } } },
});

/** The packed .docx: one A4 section, page numbers from page 2 on. */
export async function buildDocument(spec: DocumentSpec): Promise<Uint8Array> {
  const landscape = spec.orientation === 'landscape';
  const available = landscape ? LANDSCAPE_TEXT_WIDTH : TEXT_WIDTH;
  const font = {
    ascii: DOCUMENT_FONT,
    hAnsi: DOCUMENT_FONT,
    eastAsia: DOCUMENT_FONT,
    cs: DOCUMENT_FONT,
  };
  const doc = new Document({
    title: spec.title,
    creator: DOCUMENT_CREATOR,
    // A line ended by a line break is not stretched: the export ends with one a line that a
    // formula would leave stretched.
    compatibility: { doNotExpandShiftReturn: true },
    styles: {
      default: {
        document: {
          run: { font, size: BODY_SIZE, sizeComplexScript: BODY_SIZE },
          paragraph: { spacing: { line: LINE_SPACING, lineRule: LineRuleType.AUTO } },
        },
      },
    },
    numbering: {
      config: [
        { reference: BULLET_LIST, levels: [numberingLevel('bullet', '\u2013', 240)] },
        { reference: NUMBER_LIST, levels: [numberingLevel('decimal', '%1.', 300)] },
      ],
    },
    sections: [
      {
        properties: {
          titlePage: true,
          page: {
            size: {
              width: PAGE_WIDTH,
              height: PAGE_HEIGHT,
              orientation: landscape ? PageOrientation.LANDSCAPE : PageOrientation.PORTRAIT,
            },
            margin: {
              top: MARGIN_TOP,
              bottom: MARGIN_BOTTOM,
              left: MARGIN_LEFT,
              right: MARGIN_RIGHT,
            },
          },
        },
        headers: {
          first: new Header({ children: [new Paragraph({})] }),
          default: new Header({
            children: [
              new Paragraph({
                alignment: AlignmentType.CENTER,
                children: [new TextRun({ children: [PageNumber.CURRENT] })],
              }),
            ],
          }),
        },
        children: spec.children.map((c) => (c instanceof DocTable ? c.toTable(available) : c)),
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(doc));
}
