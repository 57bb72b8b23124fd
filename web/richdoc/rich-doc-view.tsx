import './rich-doc.css';
import { Fragment, memo, useMemo, type ReactNode, type Ref } from 'react';
import type { Block, Inline, ListItem, Paragraph, RichDoc } from './model';
import { MathSpan } from './math-span';
import { toEditorContent } from './editor-content';

export interface RichDocViewProps {
  doc: RichDoc;
  ref?: Ref<HTMLDivElement>;
  /**
   * Laid out as the field's editor will show it (its frame's inner rules come from the
   * class): the paragraph it adds after a closing list, and an empty line where a paragraph
   * is empty or ends with a line break. Its editor then takes the view's place like for like.
   */
  asEditor?: boolean;
}

/** A document shown read-only. Rebuilt only when another document object is passed. */
export const RichDocView = memo(function RichDocView({ doc, ref, asEditor }: RichDocViewProps) {
  const shown = useMemo(() => (asEditor ? toEditorContent(doc) : doc), [doc, asEditor]);
  return (
    <div ref={ref} className={asEditor ? 'kx-doc kx-editor__area' : 'kx-doc'}>
      {shown.content.map((block, key) => renderBlock(block, key, asEditor === true))}
    </div>
  );
});

function renderBlock(block: Block, key: number, asEditor: boolean): ReactNode {
  const item = (li: ListItem, k: number) => (
    <li key={k}>{li.content.map((b, i) => renderBlock(b, i, asEditor))}</li>
  );
  switch (block.type) {
    case 'paragraph':
      return <p key={key}>{asEditor ? editorInlines(block) : block.content?.map(renderInline)}</p>;
    case 'bulletList':
      return <ul key={key}>{block.content.map(item)}</ul>;
    case 'orderedList':
      return <ol key={key}>{block.content.map(item)}</ol>;
    default:
      return null;
  }
}

// The editor ends an empty paragraph, or one ending with a line break, with a line break of
// its own, so that the line is there to type in.
function editorInlines(paragraph: Paragraph): ReactNode {
  const content = paragraph.content ?? [];
  const last = content[content.length - 1];
  if (last !== undefined && last.type !== 'hardBreak') return content.map(renderInline);
  return [...content.map(renderInline), <br key="end" />];
}

function renderInline(node: Inline, key: number): ReactNode {
  switch (node.type) {
    case 'text': {
      // The first mark is the innermost wrapper.
      let out: ReactNode = node.text;
      for (const mark of node.marks ?? []) {
        if (mark.type === 'bold') out = <strong>{out}</strong>;
        else if (mark.type === 'italic') out = <em>{out}</em>;
        else if (mark.type === 'underline') out = <u>{out}</u>;
      }
      return <Fragment key={key}>{out}</Fragment>;
    }
    case 'inlineMath':
      return <MathSpan key={key} latex={node.attrs.latex} />;
    case 'hardBreak':
      return <br key={key} />;
    default:
      return null;
  }
}
