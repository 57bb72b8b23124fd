import { lazy, Suspense } from 'react';
import type { RichEditorProps } from './rich-editor';

// The editor toolkit is large; it is fetched the first time a field is edited.
const RichEditorChunk = lazy(() => import('./rich-editor'));

export function EditorLoading() {
  return (
    <div className="kx-editor-loading kx-pulse" role="status" aria-label="Đang mở trình sửa" />
  );
}

export function RichEditor(props: RichEditorProps) {
  return (
    <Suspense fallback={<EditorLoading />}>
      <RichEditorChunk {...props} />
    </Suspense>
  );
}
