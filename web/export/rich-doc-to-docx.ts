// A rich document as Word paragraphs. Every paragraph of a list item is a list paragraph of
// its own, and every list (nested ones too) is an instance of its own that counts from 1.
import type { Paragraph } from 'docx';
import type { Block, Inline, RichDoc } from '../richdoc/model';
import {
  docParagraph,
  inlineRuns,
  LIST_INDENT,
  nextListInstance,
  TEXT_WIDTH,
  type BuildContext,
  type DocxInline,
  type ListKind,
} from './docx-builder';

function inlineItem(node: Inline): DocxInline {
  if (node.type === 'hardBreak') return { br: true };
  if (node.type === 'inlineMath') return { latex: node.attrs.latex };
  const marks = new Set((node.marks ?? []).map((m) => m.type));
  return {
    text: node.text,
    bold: marks.has('bold') || undefined,
    italic: marks.has('italic') || undefined,
    underline: marks.has('underline') || undefined,
  };
}

interface ListPlace {
  kind: ListKind;
  instance: number;
}

function convertBlocks(
  blocks: readonly Block[],
  ctx: BuildContext,
  out: Paragraph[],
  lead: readonly DocxInline[],
  spaceBefore: number | undefined,
  list: ListPlace | undefined,
): void {
  blocks.forEach((block, i) => {
    // The lead and the space before belong to the first block only.
    const ownLead = i === 0 ? lead : [];
    const ownSpace = i === 0 ? spaceBefore : undefined;
    if (block.type === 'paragraph') {
      const items = [...ownLead, ...(block.content ?? []).map(inlineItem)];
      const width = (ctx.width ?? TEXT_WIDTH) - (list ? LIST_INDENT : 0);
      out.push(
        docParagraph(inlineRuns(items, ctx.counter, width), {
          inTable: ctx.inTable,
          keepNext: ctx.keepNext,
          list: list?.kind,
          listInstance: list?.instance,
          spaceBefore: ownSpace,
        }),
      );
      return;
    }
    const place: ListPlace = {
      kind: block.type === 'bulletList' ? 'bullet' : 'number',
      instance: nextListInstance(ctx),
    };
    // A lead alone ("Câu 3. ") keeps with the list it opens.
    if (ownLead.length > 0) {
      out.push(
        docParagraph(inlineRuns(ownLead, ctx.counter, ctx.width), {
          inTable: ctx.inTable,
          keepNext: true,
          spaceBefore: ownSpace,
        }),
      );
    }
    for (const item of block.content) convertBlocks(item.content, ctx, out, [], undefined, place);
  });
}

/**
 * Word paragraphs for a rich document. `lead` (e.g. "Câu 3. ") opens the first paragraph;
 * an empty document with a lead is one paragraph of the lead alone, without one nothing.
 */
export function richDocToParagraphs(
  doc: RichDoc,
  ctx: BuildContext,
  lead: readonly DocxInline[] = [],
  spaceBefore?: number,
): Paragraph[] {
  if (doc.content.length === 0) {
    if (lead.length === 0) return [];
    return [
      docParagraph(inlineRuns(lead, ctx.counter, ctx.width), {
        inTable: ctx.inTable,
        keepNext: ctx.keepNext,
        spaceBefore,
      }),
    ];
  }
  const out: Paragraph[] = [];
  convertBlocks(doc.content, ctx, out, lead, spaceBefore, undefined);
  return out;
}
