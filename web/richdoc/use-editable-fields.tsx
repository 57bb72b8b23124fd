import { useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { EditSourceContext } from '../core/unsaved/edit-source';
import { openEdit, type OpenEditHandle } from '../core/unsaved/open-edits';
import type { RichDoc } from './model';
import { sanitizeDoc } from './sanitize';
import './editor-frame.css';
import { RichDocView } from './rich-doc-view';
import { editorCodeAtHand, prefetchRichEditor, RichEditor } from './lazy-rich-editor';
import { useEditingCountStore } from './editing-count-store';
import { buildLater } from './editor-queue';
import type { EditorCaret } from './rich-editor';

export interface EditableField {
  id: string;
  label: string;
  doc: RichDoc;
}

export interface EditableFields {
  editing: boolean;
  begin: () => void;
  cancel: () => void;
  commit: () => void;
  render: (field: EditableField) => ReactNode;
}

export interface EditableFieldsOptions {
  /** Inputs edited beside the fields (an answer choice) differ from the record. */
  changed?: boolean;
}

/** How long after the fields are shown their editor's code is fetched. */
const PREFETCH_DELAY_MS = 1000;

// Working documents are whatever the editor hands back; they become RichDocs on commit.
type Working = Map<string, unknown>;

/**
 * One edit of a set: its working documents, the field whose editor is built first, and the
 * fields that take their editor's frame at once (those in or below the window, within a
 * window's height: what the teacher sees or scrolls to next).
 */
interface OpenEdit {
  docs: Working;
  first: string | undefined;
  framed: Set<string>;
}

/** How many of a set's fields are on the page while editing, and what to do when none is. */
interface EditorsOnPage {
  mounted: number;
  onAllGone: () => void;
}

const AT_START: EditorCaret = { at: 'start' };

// The editor may add an empty paragraph after a closing list; that alone is no change.
function comparable(doc: unknown): string {
  const blocks = [...sanitizeDoc(doc).content];
  while (blocks.length > 0) {
    const last = blocks[blocks.length - 1];
    if (last.type !== 'paragraph' || (last.content ?? []).length > 0) break;
    blocks.pop();
  }
  return JSON.stringify(blocks);
}

/** Whether the element lies in the window, or below it within `below` window heights. */
function inWindow(el: Element | undefined, below = 0): boolean {
  if (!el) return false;
  const r = el.getBoundingClientRect();
  const bottom = window.innerHeight * (1 + below);
  return r.bottom > 0 && r.top < bottom && r.right > 0 && r.left < window.innerWidth;
}

interface FieldSlotProps {
  field: EditableField;
  edit: OpenEdit | null;
  editors: EditorsOnPage;
  views: Map<string, Element>;
  onChange: (id: string, next: unknown) => void;
}

/**
 * One field: its view, or while the set is edited its editor. The field first edited gets
 * its editor (and the caret) at once, the others from the editor queue; until then a field
 * shows its view (in the editor's frame when it is framed), and a click on it builds its
 * editor at once, the caret where it was clicked. The view stays the same element from
 * showing to editing, so its formulas are not put on the page again.
 *
 * While the set is edited, each field counts itself on the page. When the owner stops
 * showing them (the page or the step is left), the edit ends: with changed text it is
 * committed, so nothing typed is dropped without the teacher choosing it; otherwise as a
 * cancel. Either way the open-editor count comes down. Checked a tick later, so StrictMode's
 * remount does not end the edit.
 */
function FieldSlot({ field, edit, editors, views, onChange }: FieldSlotProps) {
  const view = useRef<HTMLDivElement>(null);
  const [built, setBuilt] = useState<{ edit: OpenEdit; caret?: EditorCaret } | null>(null);
  const editing = edit !== null;
  const first = edit?.first === field.id;
  // Until the editor's code is at hand the field waits in its frame, as the others do: a
  // loading box of another size would move what is below it.
  const code = editorCodeAtHand();
  const [, setCodeArrived] = useState(false);
  const shown = code && edit !== null && (first || built?.edit === edit);
  const framed = edit !== null && (first || edit.framed.has(field.id));

  useEffect(() => {
    if (!editing || code) return;
    let live = true;
    void prefetchRichEditor().then(() => {
      if (live) setCodeArrived(true);
    });
    return () => {
      live = false;
    };
  }, [editing, code]);

  useEffect(() => {
    if (!editing) return;
    editors.mounted += 1;
    return () => {
      editors.mounted -= 1;
      if (editors.mounted === 0) {
        queueMicrotask(() => {
          if (editors.mounted === 0) editors.onAllGone();
        });
      }
    };
  }, [editing, editors]);

  useEffect(() => {
    const el = view.current;
    if (!el) return;
    views.set(field.id, el);
    if (!edit) return () => void views.delete(field.id);
    const forget = buildLater(
      () => view.current,
      () => setBuilt({ edit }),
    );
    const onClick = (e: MouseEvent) => {
      forget();
      const r = el.getBoundingClientRect();
      const caret: EditorCaret = { at: 'point', x: e.clientX - r.left, y: e.clientY - r.top };
      flushSync(() => setBuilt({ edit, caret }));
    };
    el.addEventListener('click', onClick);
    el.dataset.editorWaiting = '';
    return () => {
      forget();
      el.removeEventListener('click', onClick);
      delete el.dataset.editorWaiting;
      views.delete(field.id);
    };
  }, [edit, shown, field.id, views]);

  if (!shown) {
    // While its editor waits, the view takes the editor's frame and lays its text out as the
    // editor will, so that building it later moves nothing in the window. The wrappers are
    // there while showing too (plain blocks: a change of their display would lay out the whole
    // field again), so the view stays the same element.
    return (
      <div className={framed ? 'kx-editor kx-editor--waiting' : 'kx-field'}>
        {framed &&
          (code ? (
            <div className="kx-editor__toolbar" aria-hidden="true" />
          ) : (
            <div
              className="kx-editor__toolbar kx-pulse"
              role="status"
              aria-label="Đang mở trình sửa"
            />
          ))}
        <div className="kx-field__text">
          <RichDocView ref={view} doc={field.doc} asEditor={framed} />
        </div>
      </div>
    );
  }
  const initial = edit.docs.has(field.id) ? edit.docs.get(field.id) : field.doc;
  return (
    <RichEditor
      label={field.label}
      value={initial as RichDoc}
      caret={first ? AT_START : built?.caret}
      onChange={(next) => onChange(field.id, next)}
    />
  );
}

/** Edit state of one set of rich fields: all of them are edited and committed together. */
export function useEditableFields(
  fields: EditableField[],
  onCommit: (docs: Map<string, RichDoc>) => void,
  options: EditableFieldsOptions = {},
): EditableFields {
  const [edit, setEdit] = useState<OpenEdit | null>(null);
  const editing = edit !== null;
  // Read at commit time, so a commit right after the last keystroke sees it.
  const workingRef = useRef<Working | null>(null);
  // The fields' views on the page, by field id.
  const [views] = useState(() => new Map<string, Element>());
  const latest = useRef({ fields, onCommit });
  latest.current = { fields, onCommit };
  const source = useContext(EditSourceContext);
  const sourceRef = useRef(source);
  sourceRef.current = source;

  // The edit as the unsaved-change tracking sees it: which fields differ from their
  // documents, and whether the owner's own inputs do.
  const handle = useRef<OpenEditHandle | null>(null);
  const changedFields = useRef(new Set<string>());
  const ownChanged = useRef(false);
  const isChanged = () => changedFields.current.size > 0 || ownChanged.current;
  const extra = options.changed === true;
  useEffect(() => {
    ownChanged.current = extra;
    handle.current?.setChanged(isChanged());
  }, [extra]);

  const endTracking = () => {
    handle.current?.close();
    handle.current = null;
    changedFields.current = new Set();
  };

  // Fetched ahead, so the first edit opens as the later ones do.
  useEffect(() => {
    const timer = setTimeout(() => void prefetchRichEditor(), PREFETCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const add = useEditingCountStore((s) => s.add);
  // Counted by an effect so that StrictMode's remount and an owner that disappears while
  // editing both balance out.
  useEffect(() => {
    if (!editing) return;
    add(1);
    return () => add(-1);
  }, [editing, add]);

  const cancel = useCallback(() => {
    workingRef.current = null;
    endTracking();
    setEdit(null);
  }, []);

  const commit = useCallback(() => {
    const current = workingRef.current;
    if (!current) return;
    const docs = new Map<string, RichDoc>();
    for (const f of latest.current.fields) {
      // A field the teacher did not change keeps its document as stored, not as the editor
      // holds it (a paragraph after a closing list, its content brought to the editor's form).
      const changed = current.has(f.id) && changedFields.current.has(f.id);
      docs.set(f.id, sanitizeDoc(changed ? current.get(f.id) : f.doc));
    }
    workingRef.current = null;
    endTracking();
    setEdit(null);
    latest.current.onCommit(docs);
  }, []);

  const begin = useCallback(() => {
    if (workingRef.current) return;
    const snapshot: Working = new Map(latest.current.fields.map((f) => [f.id, f.doc]));
    workingRef.current = snapshot;
    changedFields.current = new Set();
    handle.current = openEdit({ source: sourceRef.current, commit });
    handle.current.setChanged(isChanged());
    // The teacher starts where the set is in sight: its first field in the window.
    const { fields } = latest.current;
    const first = fields.find((f) => inWindow(views.get(f.id))) ?? fields[0];
    // Framing a field lays it out again, formulas and all: those far from the window are
    // framed as their editors are built, which moves nothing in it (one built above the
    // window keeps the text in the window in place).
    const framed = new Set(fields.filter((f) => inWindow(views.get(f.id), 1)).map((f) => f.id));
    setEdit({ docs: snapshot, first: first?.id, framed });
  }, [commit, views]);

  const change = (id: string, next: unknown) => {
    const current = workingRef.current;
    if (!current) return;
    current.set(id, next);
    const field = latest.current.fields.find((f) => f.id === id);
    if (field && comparable(next) === comparable(field.doc)) changedFields.current.delete(id);
    else changedFields.current.add(id);
    handle.current?.setChanged(isChanged());
  };

  // Editors gone while editing: keep changed text (unless the page stores were reset under
  // it, when the work it belongs to is gone), drop an unchanged edit.
  const leave = useCallback(() => {
    if (handle.current?.isOpen() && isChanged()) commit();
    else cancel();
  }, [commit, cancel]);
  const [editors] = useState<EditorsOnPage>(() => ({ mounted: 0, onAllGone: () => {} }));
  editors.onAllGone = leave;

  const render = (field: EditableField): ReactNode => (
    <FieldSlot
      key={field.id}
      field={field}
      edit={edit}
      editors={editors}
      views={views}
      onChange={change}
    />
  );

  return { editing, begin, cancel, commit, render };
}
