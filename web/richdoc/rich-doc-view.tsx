import './rich-doc.css';
import { Fragment, memo, type ReactNode, type Ref } from 'react';
import type { Block, Inline, ListItem, RichDoc } from './model';
import { MathSpan } from './math-span';

export interface RichDocViewProps {
  doc: RichDoc;
  ref?: Ref<HTMLDivElement>;
}

/** A document shown read-only. Rebuilt only when another document object is passed. */
export const RichDocView = memo(function RichDocView({ doc, ref }: RichDocViewProps) {
  return (
    <div ref={ref} className="kx-doc">
      {doc.content.map(renderBlock)}
    </div>
  );
});

function renderBlock(block: Block, key: number): ReactNode {
  switch (block.type) {
    case 'paragraph':
      return <p key={key}>{block.content?.map(renderInline)}</p>;
    case 'bulletList':
      return <ul key={key}>{block.content.map(renderItem)}</ul>;
    case 'orderedList':
      return <ol key={key}>{block.content.map(renderItem)}</ol>;
    default:
      return null;
  }
}

function renderItem(item: ListItem, key: number): ReactNode {
  return <li key={key}>{item.content.map(renderBlock)}</li>;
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
