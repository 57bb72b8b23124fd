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

/** How many of a set's editors are on the page, and what to do when the last one leaves. */
interface EditorsOnPage {
  mounted: number;
  onAllGone: () => void;
}

/**
 * Counts one editor of a set while it is on the page. When the owner stops showing the
 * set's editors (the content they edit went away), the edit ends as a cancel: otherwise
 * the open-editor count would stay raised by editors that no longer exist, and exports
 * would wait forever. Checked a tick later, so StrictMode's remount does not end the edit.
 */
function OnPage({ editors, children }: { editors: EditorsOnPage; children: ReactNode }) {
  useEffect(() => {
    editors.mounted += 1;
    return () => {
      editors.mounted -= 1;
      if (editors.mounted === 0) {
        queueMicrotask(() => {
          if (editors.mounted === 0) editors.onAllGone();
        });
      }
    };
  }, [editors]);
  return children;
}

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

  const [editors] = useState<EditorsOnPage>(() => ({ mounted: 0, onAllGone: cancel }));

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
      <OnPage key={field.id} editors={editors}>
        <RichEditor
          label={field.label}
          value={initial as RichDoc}
          onChange={(next) => workingRef.current?.set(field.id, next)}
        />
      </OnPage>
    );
  };

  return { editing, begin, cancel, commit, render };
}
