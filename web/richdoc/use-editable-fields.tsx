import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { RichDoc } from './model';
import { sanitizeDoc } from './sanitize';
import { RichDocView } from './rich-doc-view';
import { RichEditor } from './lazy-rich-editor';
import { useEditingCountStore } from './editing-count-store';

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

// Working documents are whatever the editor hands back; they become RichDocs on commit.
type Working = Map<string, unknown>;

/** Edit state of one set of rich fields: all of them are edited and committed together. */
export function useEditableFields(
  fields: EditableField[],
  onCommit: (docs: Map<string, RichDoc>) => void,
): EditableFields {
  const [working, setWorking] = useState<Working | null>(null);
  const editing = working !== null;
  // Read at commit time, so a commit right after the last keystroke sees it.
  const workingRef = useRef<Working | null>(null);
  const latest = useRef({ fields, onCommit });
  latest.current = { fields, onCommit };

  const add = useEditingCountStore((s) => s.add);
  // Counted by an effect so that StrictMode's remount and an owner that disappears while
  // editing both balance out.
  useEffect(() => {
    if (!editing) return;
    add(1);
    return () => add(-1);
  }, [editing, add]);

  const begin = useCallback(() => {
    if (workingRef.current) return;
    const snapshot: Working = new Map(latest.current.fields.map((f) => [f.id, f.doc]));
    workingRef.current = snapshot;
    setWorking(snapshot);
  }, []);

  const cancel = useCallback(() => {
    workingRef.current = null;
    setWorking(null);
  }, []);

  const commit = useCallback(() => {
    const current = workingRef.current;
    if (!current) return;
    const docs = new Map<string, RichDoc>();
    for (const f of latest.current.fields) {
      docs.set(f.id, sanitizeDoc(current.has(f.id) ? current.get(f.id) : f.doc));
    }
    workingRef.current = null;
    setWorking(null);
    latest.current.onCommit(docs);
  }, []);

  const render = (field: EditableField): ReactNode => {
    if (!working) return <RichDocView doc={field.doc} />;
    const initial = working.has(field.id) ? working.get(field.id) : field.doc;
    return (
      <RichEditor
        key={field.id}
        label={field.label}
        value={initial as RichDoc}
        onChange={(next) => workingRef.current?.set(field.id, next)}
      />
    );
  };

  return { editing, begin, cancel, commit, render };
}
