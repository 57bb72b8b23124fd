import { lazy, Suspense, useState, type ComponentType } from 'react';
import type { RichEditorProps } from './rich-editor';

// The editor toolkit is large; it is fetched once a page with editable fields is idle, or
// the first time a field is edited.
let loaded: ComponentType<RichEditorProps> | null = null;
let loading: Promise<{ default: ComponentType<RichEditorProps> }> | null = null;

function load() {
  loading ??= import('./rich-editor').then((m) => {
    loaded = m.default;
    return m;
  });
  return loading;
}

const RichEditorChunk = lazy(load);

/** Whether the editor's code is at hand: an editor shown now is made in the same update. */
export function editorCodeAtHand(): boolean {
  return loaded !== null;
}

/** Fetches the editor's code ahead of the first edit; settles when it is at hand or failed. */
export function prefetchRichEditor(): Promise<void> {
  return load().then(
    () => {},
    () => {
      // Asked for again when a field is edited.
      loading = null;
    },
  );
}

export function EditorLoading() {
  return (
    <div className="kx-editor-loading kx-pulse" role="status" aria-label="Đang mở trình sửa" />
  );
}

export function RichEditor(props: RichEditorProps) {
  // Once the code is at hand the editor is made in the update that shows it: behind a
  // Suspense boundary it would be made again in a retried update in the background, which on
  // hundreds of formulas holds the page for seconds. Fixed per editor, so a load finishing
  // while one is open does not make it again.
  const [Loaded] = useState(() => loaded);
  if (Loaded) return <Loaded {...props} />;
  return (
    <Suspense fallback={<EditorLoading />}>
      <RichEditorChunk {...props} />
    </Suspense>
  );
}
