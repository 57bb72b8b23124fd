import './editor-frame.css';
import './rich-editor.css';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { EditorContent, getSchema, useEditor, useEditorState, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { Selection, TextSelection } from '@tiptap/pm/state';
import { Bold, Italic, List, Sigma, Underline } from 'lucide-react';
import { Button } from '../core/ui';
import type { RichDoc } from './model';
import { toEditorContent } from './editor-content';
import { askFormula, InlineMathNode } from './inline-math-node';
import { RichDocView } from './rich-doc-view';

/**
 * Where the caret goes when the editor is shown: at the start of its text, or at the point
 * clicked on the field's waiting view (from the top left of its box, which is the text area's).
 */
export type EditorCaret = { at: 'start' } | { at: 'point'; x: number; y: number };

export interface RichEditorProps {
  label: string;
  value: RichDoc;
  /** The editor's whole document after every change (extra attributes possible). */
  onChange: (doc: unknown) => void;
  /** Set: the editor takes the focus as it is shown, its caret there. */
  caret?: EditorCaret;
}

// Only what the document model can hold; everything else the kit would bring is off, so
// pasted headings, code, quotations, rules, links and strike-through fall back to the model.
const EXTENSIONS = [
  StarterKit.configure({
    blockquote: false,
    code: false,
    codeBlock: false,
    heading: false,
    horizontalRule: false,
    link: false,
    strike: false,
  }),
  InlineMathNode,
];

const SCHEMA = getSchema(EXTENSIONS);

function accepts(content: RichDoc): boolean {
  try {
    SCHEMA.nodeFromJSON(content).check();
    return true;
  } catch {
    return false;
  }
}

/** A small rich-text editor for one field. Owns its document once created. */
export default function RichEditor({ label, value, onChange, caret }: RichEditorProps) {
  // Only the first value counts; later ones do not reach an open editor.
  const [initial] = useState(value);
  const content = useMemo(() => toEditorContent(initial), [initial]);
  const ok = useMemo(() => accepts(content), [content]);
  if (!ok) return <RejectedContent doc={initial} />;
  return <EditorFrame label={label} content={content} onChange={onChange} caret={caret} />;
}

// Should the editor still refuse the content, the field stays as it was: no change is
// reported, so committing keeps the old document.
function RejectedContent({ doc }: { doc: RichDoc }) {
  return (
    <div className="kx-editor kx-editor--rejected">
      <p className="kx-editor__notice">
        Không mở được trình sửa cho phần này; nội dung được giữ nguyên.
      </p>
      <RichDocView doc={doc} />
    </div>
  );
}

function EditorFrame({
  label,
  content,
  onChange,
  caret,
}: {
  label: string;
  content: RichDoc;
  onChange: (doc: unknown) => void;
  caret?: EditorCaret;
}) {
  const editor = useEditor({
    extensions: EXTENSIONS,
    content,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: {
        class: 'kx-doc kx-editor__area',
        role: 'textbox',
        'aria-multiline': 'true',
        'aria-label': label,
      },
    },
    onUpdate: ({ editor }) => onChange(editor.getJSON()),
  });

  // Only where the editor was first shown: from then on the teacher moves the caret.
  const firstCaret = useRef(caret);
  useEffect(() => {
    // An editor not on the page (not mounted yet, or already given up) has no caret to place.
    if (editor && !editor.isDestroyed && firstCaret.current) placeCaret(editor, firstCaret.current);
  }, [editor]);

  return (
    <div className="kx-editor">
      {editor && <Toolbar editor={editor} label={label} />}
      <EditorContent editor={editor} />
    </div>
  );
}

/** Puts the caret where asked and the focus in the text, in this task, scrolling nothing. */
function placeCaret(editor: Editor, caret: EditorCaret): void {
  const { view } = editor;
  const { doc } = view.state;
  let selection: Selection = Selection.atStart(doc);
  if (caret.at === 'point') {
    // The waiting view is laid out as the editor's text area, so the point is the same one;
    // kept within the text, where a point in the inner space finds its nearest line.
    const area = view.dom.getBoundingClientRect();
    const style = getComputedStyle(view.dom);
    const left = area.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
    const top = area.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
    const right = area.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
    const bottom =
      area.bottom - parseFloat(style.borderBottomWidth) - parseFloat(style.paddingBottom);
    const hit = view.posAtCoords({
      left: Math.max(left, Math.min(area.left + caret.x, right - 1)),
      top: Math.max(top, Math.min(area.top + caret.y, bottom - 1)),
    });
    if (hit) selection = TextSelection.near(doc.resolve(hit.pos));
  }
  view.dispatch(view.state.tr.setSelection(selection));
  view.focus();
}

function Toolbar({ editor, label }: { editor: Editor; label: string }) {
  const active = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive('bold'),
      italic: e.isActive('italic'),
      underline: e.isActive('underline'),
      bulletList: e.isActive('bulletList'),
    }),
  });

  const insertFormula = () => {
    const latex = askFormula('');
    if (!latex) return;
    // Inserted at the start of the selection; a selected stretch stays.
    const at = editor.state.selection.from;
    editor.chain().insertContentAt(at, { type: 'inlineMath', attrs: { latex } }).focus().run();
  };

  return (
    <div className="kx-editor__toolbar" role="toolbar" aria-label={`Định dạng: ${label}`}>
      <Tool
        text="Đậm"
        pressed={active.bold}
        onPress={() => editor.chain().focus().toggleBold().run()}
      >
        <Bold />
      </Tool>
      <Tool
        text="Nghiêng"
        pressed={active.italic}
        onPress={() => editor.chain().focus().toggleItalic().run()}
      >
        <Italic />
      </Tool>
      <Tool
        text="Gạch chân"
        pressed={active.underline}
        onPress={() => editor.chain().focus().toggleUnderline().run()}
      >
        <Underline />
      </Tool>
      <Tool
        text="Danh sách"
        pressed={active.bulletList}
        onPress={() => editor.chain().focus().toggleBulletList().run()}
      >
        <List />
      </Tool>
      <Tool text="Chèn công thức" onPress={insertFormula}>
        <Sigma />
      </Tool>
    </div>
  );
}

function Tool({
  text,
  pressed,
  onPress,
  children,
}: {
  text: string;
  pressed?: boolean;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <Button
      variant="ghost"
      size="icon"
      className="kx-editor__tool"
      title={text}
      aria-label={text}
      aria-pressed={pressed}
      // Keeps the focus, and so the selection, in the text.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onPress}
    >
      {children}
    </Button>
  );
}
