// A page with field sets for browser flows; built and served only by the rich-document
// browser tests, never part of the application's page.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { Button } from '../../core/ui';
import {
  EditBar,
  parseMarkdownLite,
  useEditableFields,
  useEditingCountStore,
  type EditableField,
  type RichDoc,
} from '../index';

interface CardSpec {
  name: string;
  fields: EditableField[];
}

declare global {
  interface Window {
    __testbedCards?: CardSpec[];
    __commits: Array<{ card: string; docs: Record<string, RichDoc> }>;
  }
}

const DEFAULT_CARDS: CardSpec[] = [
  {
    name: 'Câu 1',
    fields: [
      {
        id: 'stem',
        label: 'Đề bài',
        doc: parseMarkdownLite('Cho hàm số $y = x^2$ và **điểm** $A$.'),
      },
      { id: 'solution', label: 'Lời giải', doc: parseMarkdownLite("- Tính $y'$\n- Lập bảng") },
    ],
  },
  {
    name: 'Câu 2',
    fields: [{ id: 'stem', label: 'Đề bài câu 2', doc: parseMarkdownLite('Câu hai') }],
  },
];

window.__commits = [];

function Card({ spec }: { spec: CardSpec }) {
  const [fields, setFields] = useState(spec.fields);
  const set = useEditableFields(fields, (docs) => {
    window.__commits.push({ card: spec.name, docs: Object.fromEntries(docs) });
    setFields((prev) => prev.map((f) => ({ ...f, doc: docs.get(f.id) ?? f.doc })));
  });
  return (
    <section aria-label={spec.name} style={{ margin: 16, maxWidth: 640 }}>
      <h2>{spec.name}</h2>
      {fields.map((f) => (
        <div key={f.id} data-field={f.id} style={{ marginBottom: 8 }}>
          {set.render(f)}
        </div>
      ))}
      {set.editing ? (
        <EditBar onDone={set.commit} onCancel={set.cancel} />
      ) : (
        <Button variant="secondary" size="sm" onClick={set.begin}>
          Sửa {spec.name}
        </Button>
      )}
    </section>
  );
}

function Count() {
  const count = useEditingCountStore((s) => s.count);
  return <output aria-label="Số phần đang sửa">{count}</output>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Count />
    {(window.__testbedCards ?? DEFAULT_CARDS).map((c) => (
      <Card key={c.name} spec={c} />
    ))}
  </StrictMode>,
);
