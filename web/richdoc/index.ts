export type {
  Block,
  BulletList,
  HardBreak,
  Inline,
  InlineMath,
  ListItem,
  Mark,
  MarkType,
  OrderedList,
  Paragraph,
  RichDoc,
  TextNode,
} from './model';
export { emptyDoc, isEmptyDoc, toPlainText } from './model';
export { parseMarkdownLite } from './markup';
export { sanitizeDoc } from './sanitize';
export { RichDocView } from './rich-doc-view';
export type { RichDocViewProps } from './rich-doc-view';
export { MathSpan, MATH_ERROR_TITLE } from './math-span';
export type { MathSpanProps } from './math-span';
export { RichEditor } from './lazy-rich-editor';
export type { RichEditorProps } from './rich-editor';
export { EditBar } from './edit-bar';
export type { EditBarProps } from './edit-bar';
export { useEditableFields } from './use-editable-fields';
export type { EditableField, EditableFields } from './use-editable-fields';
export { useEditingCountStore, resetEditingCount, isAnyFieldEditing } from './editing-count-store';
export type { EditingCountState } from './editing-count-store';
