import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { parseMarkdownLite } from './markup';
import type { RichDoc } from './model';
import { useEditableFields, type EditableField } from './use-editable-fields';
import { EditBar } from './edit-bar';
import { resetEditingCount, useEditingCountStore } from './editing-count-store';
import { EditSourceContext } from '../core/unsaved/edit-source';
import { anyDirty, reset as resetDirtySources } from '../core/unsaved/dirty-sources';
import { commitChangedEdits, hasChangedEdits } from '../core/unsaved/open-edits';

// The real editor is exercised in the browser; here a plain text box stands in for it, and
// hands back editor-shaped documents (with attributes the model does not keep). Its code is
// at hand unless a test holds it back.
const editorCode = vi.hoisted(() => ({ atHand: true, arrival: Promise.resolve() }));
vi.mock('./lazy-rich-editor', () => ({
  prefetchRichEditor: () => editorCode.arrival,
  editorCodeAtHand: () => editorCode.atHand,
  RichEditor: (props: {
    label: string;
    value: RichDoc;
    onChange: (d: unknown) => void;
    caret?: { at: string; x?: number; y?: number };
  }) => (
    <textarea
      aria-label={props.label}
      data-caret={props.caret && Object.values(props.caret).join(' ')}
      defaultValue={JSON.stringify(props.value)}
      onChange={(e) => props.onChange(JSON.parse(e.target.value))}
    />
  ),
}));

const count = () => useEditingCountStore.getState().count;

const item = (text: string, marks?: object[]) => ({
  type: 'listItem',
  content: [
    {
      type: 'paragraph',
      content: [marks ? { type: 'text', text, marks } : { type: 'text', text }],
    },
  ],
});
const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

const FIELDS: EditableField[] = [
  { id: 'stem', label: 'Đề bài', doc: parseMarkdownLite('Cho $x$') },
  { id: 'solution', label: 'Lời giải', doc: parseMarkdownLite('- a') },
];

function Card({ name, onCommit }: { name: string; onCommit: (d: Map<string, RichDoc>) => void }) {
  const f = useEditableFields(FIELDS, onCommit);
  return (
    <section aria-label={name}>
      {FIELDS.map((field) => (
        <div key={field.id}>{f.render(field)}</div>
      ))}
      {f.editing ? (
        <EditBar onDone={f.commit} onCancel={f.cancel} />
      ) : (
        <button onClick={f.begin}>Sửa {name}</button>
      )}
      <button onClick={f.commit}>commit {name}</button>
    </section>
  );
}

function Page({ onCommit }: { onCommit: (d: Map<string, RichDoc>) => void }) {
  const [shown, setShown] = useState(['A', 'B']);
  return (
    <>
      {shown.map((n) => (
        <Card key={n} name={n} onCommit={onCommit} />
      ))}
      <button onClick={() => setShown(['A'])}>bỏ B</button>
    </>
  );
}

beforeEach(() => {
  resetEditingCount();
  resetDirtySources();
});
afterEach(() => {
  cleanup();
  resetEditingCount();
});

test('commit without begin does nothing', () => {
  const onCommit = vi.fn();
  render(<Card name="A" onCommit={onCommit} />);
  fireEvent.click(screen.getByText('commit A'));
  expect(onCommit).not.toHaveBeenCalled();
  expect(count()).toBe(0);
});

test('commit hands every field, sanitised, once; the set returns to views', async () => {
  const onCommit = vi.fn();
  render(<Card name="A" onCommit={onCommit} />);
  fireEvent.click(screen.getByText('Sửa A'));
  expect(count()).toBe(1);
  const edited = {
    type: 'doc',
    content: [
      { type: 'orderedList', attrs: { start: 3 }, content: [item('mới', [{ type: 'strike' }])] },
    ],
  };
  type('Đề bài', JSON.stringify(edited));
  fireEvent.click(screen.getByText('Xong'));
  expect(onCommit).toHaveBeenCalledTimes(1);
  const docs: Map<string, RichDoc> = onCommit.mock.calls[0][0];
  expect([...docs.keys()]).toEqual(['stem', 'solution']);
  expect(docs.get('stem')).toEqual({
    type: 'doc',
    content: [{ type: 'orderedList', content: [item('mới')] }],
  });
  expect(docs.get('solution')).toEqual(FIELDS[1].doc);
  expect(count()).toBe(0);
  expect(screen.queryByLabelText('Đề bài')).toBeNull();
  expect(document.querySelectorAll('.kx-doc')).toHaveLength(2);
});

test('"Xong" without typing commits every stored document exactly', () => {
  const onCommit = vi.fn();
  render(<Card name="A" onCommit={onCommit} />);
  fireEvent.click(screen.getByText('Sửa A'));
  fireEvent.click(document.querySelector('[data-editor-waiting]')!);
  // What the editor hands back once the caret is placed in a field ending with a list.
  const solution = FIELDS[1].doc;
  type(
    'Lời giải',
    JSON.stringify({ ...solution, content: [...solution.content, { type: 'paragraph' }] }),
  );
  type('Đề bài', JSON.stringify(FIELDS[0].doc));
  fireEvent.click(screen.getByText('Xong'));
  const docs: Map<string, RichDoc> = onCommit.mock.calls[0][0];
  expect(docs.get('stem')).toEqual(FIELDS[0].doc);
  expect(docs.get('solution')).toEqual(solution);
});

test('cancel discards the working documents and lowers the count', () => {
  const onCommit = vi.fn();
  render(<Card name="A" onCommit={onCommit} />);
  fireEvent.click(screen.getByText('Sửa A'));
  type('Đề bài', '{"type":"doc","content":[]}');
  fireEvent.click(screen.getByText('Hủy sửa'));
  expect(onCommit).not.toHaveBeenCalled();
  expect(count()).toBe(0);
  expect(screen.getByLabelText('A')).toHaveTextContent('Cho');
  // A fresh edit starts from the committed documents again.
  fireEvent.click(screen.getByText('Sửa A'));
  expect(screen.getByLabelText('Đề bài')).toHaveValue(JSON.stringify(FIELDS[0].doc));
});

test('two sets count 2 under StrictMode; a set that disappears while editing counts down', () => {
  render(
    <StrictMode>
      <Page onCommit={() => {}} />
    </StrictMode>,
  );
  fireEvent.click(screen.getByText('Sửa A'));
  fireEvent.click(screen.getByText('Sửa B'));
  expect(count()).toBe(2);
  fireEvent.click(screen.getAllByText('Xong')[0]);
  expect(count()).toBe(1);
  fireEvent.click(screen.getByText('bỏ B'));
  expect(count()).toBe(0);
});

test('the count never goes below 0, also after a reset while editing', () => {
  const { unmount } = render(<Card name="A" onCommit={() => {}} />);
  fireEvent.click(screen.getByText('Sửa A'));
  act(() => resetEditingCount());
  unmount();
  expect(count()).toBe(0);
  act(() => useEditingCountStore.getState().add(-5));
  expect(count()).toBe(0);
});

/** An owner that stays on the page while its fields give way to a placeholder. */
function Activity({ onCommit }: { onCommit: (d: Map<string, RichDoc>) => void }) {
  const [loading, setLoading] = useState(false);
  const f = useEditableFields(FIELDS, onCommit);
  return (
    <section aria-label="HĐ">
      {loading ? (
        <p>Đang soạn…</p>
      ) : (
        FIELDS.map((field) => <div key={field.id}>{f.render(field)}</div>)
      )}
      {f.editing ? (
        <EditBar onDone={f.commit} onCancel={f.cancel} />
      ) : (
        <button onClick={f.begin}>Sửa HĐ</button>
      )}
      <button onClick={() => setLoading((v) => !v)}>tạo lại</button>
    </section>
  );
}

test('editors removed from the page while their owner stays end the edit and lower the count', async () => {
  const onCommit = vi.fn();
  render(
    <StrictMode>
      <Activity onCommit={onCommit} />
    </StrictMode>,
  );
  fireEvent.click(screen.getByText('Sửa HĐ'));
  // StrictMode's remount of the editors does not end the edit.
  await act(async () => {});
  expect(count()).toBe(1);
  expect(screen.getByText('Xong')).toBeInTheDocument();

  // Nothing typed: the edit ends as a cancel.
  fireEvent.click(screen.getByText('tạo lại'));
  await act(async () => {});
  expect(count()).toBe(0);
  expect(screen.queryByText('Xong')).toBeNull();
  expect(onCommit).not.toHaveBeenCalled();

  // When the fields come back they show their committed documents, not an editor.
  fireEvent.click(screen.getByText('tạo lại'));
  expect(screen.queryByLabelText('Đề bài')).toBeNull();
  expect(screen.getByLabelText('HĐ')).toHaveTextContent('Cho');
});

test('editors that leave the page with changed text commit it instead of dropping it', async () => {
  const onCommit = vi.fn();
  render(
    <StrictMode>
      <Activity onCommit={onCommit} />
    </StrictMode>,
  );
  fireEvent.click(screen.getByText('Sửa HĐ'));
  await act(async () => {});
  type('Đề bài', JSON.stringify(parseMarkdownLite('Cho $y$')));
  fireEvent.click(screen.getByText('tạo lại'));
  await act(async () => {});
  expect(count()).toBe(0);
  expect(onCommit).toHaveBeenCalledTimes(1);
  expect(onCommit.mock.calls[0][0].get('stem')).toEqual(parseMarkdownLite('Cho $y$'));
  expect(onCommit.mock.calls[0][0].get('solution')).toEqual(FIELDS[1].doc);
});

/** A set inside a page's unsaved-change source, with an input of its own beside the fields. */
function SourcedCard({ onCommit }: { onCommit: (d: Map<string, RichDoc>) => void }) {
  const [answer, setAnswer] = useState('A');
  return (
    <EditSourceContext.Provider value="exam">
      <Owned answer={answer} setAnswer={setAnswer} onCommit={onCommit} />
    </EditSourceContext.Provider>
  );
}

function Owned(props: {
  answer: string;
  setAnswer: (v: string) => void;
  onCommit: (d: Map<string, RichDoc>) => void;
}) {
  const f = useEditableFields(FIELDS, props.onCommit, { changed: props.answer !== 'A' });
  return (
    <section aria-label="Câu">
      {FIELDS.map((field) => (
        <div key={field.id}>{f.render(field)}</div>
      ))}
      {f.editing ? (
        <EditBar onDone={f.commit} onCancel={f.cancel} />
      ) : (
        <button onClick={f.begin}>Sửa câu</button>
      )}
      <button onClick={() => props.setAnswer(props.answer === 'A' ? 'B' : 'A')}>đổi đáp án</button>
    </section>
  );
}

const solutionWithTrailingParagraph = JSON.stringify({
  type: 'doc',
  content: [{ type: 'bulletList', content: [item('a')] }, { type: 'paragraph' }],
});

test.each([
  { name: 'nothing typed', act: () => {}, unsaved: false },
  { name: 'text typed', act: () => type('Đề bài', '{"type":"doc","content":[]}'), unsaved: true },
  {
    name: 'text typed, then typed back',
    act: () => {
      type('Đề bài', '{"type":"doc","content":[]}');
      type('Đề bài', JSON.stringify(FIELDS[0].doc));
    },
    unsaved: false,
  },
  {
    name: 'only the empty paragraph the editor keeps after a list',
    act: () => {
      // Its editor is built at a click on its view.
      fireEvent.click(document.querySelector('[data-editor-waiting]')!);
      type('Lời giải', solutionWithTrailingParagraph);
    },
    unsaved: false,
  },
  {
    name: 'the owner’s own input changed',
    act: () => fireEvent.click(screen.getByText('đổi đáp án')),
    unsaved: true,
  },
  {
    name: 'the owner’s input changed and changed back',
    act: () => {
      fireEvent.click(screen.getByText('đổi đáp án'));
      fireEvent.click(screen.getByText('đổi đáp án'));
    },
    unsaved: false,
  },
])('an open edit counts as unsaved work of its page when it differs: $name', (c) => {
  render(<SourcedCard onCommit={() => {}} />);
  fireEvent.click(screen.getByText('Sửa câu'));
  expect(anyDirty()).toBe(false);
  c.act();
  expect(anyDirty()).toBe(c.unsaved);
  expect(hasChangedEdits('exam')).toBe(c.unsaved);
  expect(hasChangedEdits('lesson-plan')).toBe(false);
  // Done or cancelled, the edit is no longer unsaved work of its own.
  fireEvent.click(screen.getByText(c.unsaved ? 'Hủy sửa' : 'Xong'));
  expect(anyDirty()).toBe(false);
});

test('a save of the page commits its changed open edits first', () => {
  const onCommit = vi.fn();
  render(<SourcedCard onCommit={onCommit} />);
  fireEvent.click(screen.getByText('Sửa câu'));
  type('Đề bài', JSON.stringify(parseMarkdownLite('Cho $z$')));
  act(() => commitChangedEdits('lesson-plan'));
  expect(onCommit).not.toHaveBeenCalled();
  act(() => commitChangedEdits('exam'));
  expect(onCommit).toHaveBeenCalledTimes(1);
  expect(onCommit.mock.calls[0][0].get('stem')).toEqual(parseMarkdownLite('Cho $z$'));
  expect(screen.queryByLabelText('Đề bài')).toBeNull();
  expect(count()).toBe(0);
  expect(anyDirty()).toBe(false);
});

test('after a sign-out reset the editors leave without writing into the fresh stores', async () => {
  const onCommit = vi.fn();
  const { unmount } = render(<SourcedCard onCommit={onCommit} />);
  fireEvent.click(screen.getByText('Sửa câu'));
  type('Đề bài', '{"type":"doc","content":[]}');
  expect(anyDirty()).toBe(true);
  act(() => resetDirtySources());
  expect(anyDirty()).toBe(false);
  unmount();
  await act(async () => {});
  expect(onCommit).not.toHaveBeenCalled();
  expect(count()).toBe(0);
});

describe('opening the editors of a set one field at a time', () => {
  const SET: EditableField[] = ['Một', 'Hai', 'Ba', 'Bốn'].map((text, i) => ({
    id: `f${i}`,
    label: `Ô ${text}`,
    doc: parseMarkdownLite(text),
  }));
  // Where each field's view lies, the window being 768 px high: Hai and Bốn are in it.
  const TOPS: Record<string, number> = { Một: 900, Hai: 100, Ba: 1200, Bốn: 400 };

  function Set({ onCommit }: { onCommit: (d: Map<string, RichDoc>) => void }) {
    const f = useEditableFields(SET, onCommit);
    return (
      <section aria-label="Tập">
        {SET.map((field) => (
          <div key={field.id}>{f.render(field)}</div>
        ))}
        {f.editing ? (
          <EditBar onDone={f.commit} onCancel={f.cancel} />
        ) : (
          <button onClick={f.begin}>Sửa trực tiếp</button>
        )}
      </section>
    );
  }

  const built = () => screen.queryAllByRole('textbox').map((t) => t.getAttribute('aria-label'));
  const caret = (label: string) => screen.getByLabelText(label).getAttribute('data-caret');

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
      this: HTMLElement,
    ) {
      const top = TOPS[this.textContent ?? ''] ?? -1000;
      return new DOMRect(20, top, 600, 50);
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  /** Runs the queue until one more field is built. */
  const nextBuilt = () => {
    const before = built().length;
    for (let i = 0; i < 10 && built().length === before; i++) {
      act(() => void vi.advanceTimersToNextTimer());
    }
  };

  test('the click builds the first field in the window, with the caret; the others follow, those in the window first', () => {
    render(<Set onCommit={() => {}} />);
    fireEvent.click(screen.getByText('Sửa trực tiếp'));
    expect(count()).toBe(1);
    expect(built()).toEqual(['Ô Hai']);
    expect(caret('Ô Hai')).toBe('start');
    // The others show their views meanwhile.
    expect(screen.getByLabelText('Tập')).toHaveTextContent('Một');
    nextBuilt();
    expect(built()).toEqual(['Ô Hai', 'Ô Bốn']);
    nextBuilt();
    expect(built()).toEqual(['Ô Một', 'Ô Hai', 'Ô Bốn']);
    nextBuilt();
    expect(built()).toEqual(['Ô Một', 'Ô Hai', 'Ô Ba', 'Ô Bốn']);
    // Built by the queue, they leave the caret where it is.
    expect(caret('Ô Bốn')).toBeNull();
    expect(count()).toBe(1);
  });

  test("until the editor's code is at hand the first field waits in its frame, saying so, and is built when it arrives", async () => {
    let arrive = () => {};
    editorCode.atHand = false;
    editorCode.arrival = new Promise((resolve) => (arrive = resolve));
    try {
      render(<Set onCommit={() => {}} />);
      fireEvent.click(screen.getByText('Sửa trực tiếp'));
      expect(built()).toEqual([]);
      // In the frame it will have, not in a box of another size.
      const waiting = screen.getAllByRole('status', { name: 'Đang mở trình sửa' });
      expect(waiting.map((w) => w.closest('.kx-editor--waiting')?.textContent)).toContain('Hai');
      expect(document.querySelector('.kx-editor-loading')).toBeNull();
      editorCode.atHand = true;
      await act(async () => arrive());
      expect(built()).toEqual(['Ô Hai']);
      expect(caret('Ô Hai')).toBe('start');
      expect(screen.queryByRole('status', { name: 'Đang mở trình sửa' })).toBeNull();
    } finally {
      editorCode.atHand = true;
      editorCode.arrival = Promise.resolve();
    }
  });

  test('a field not built yet is built at once when clicked, the caret where it was clicked', () => {
    render(<Set onCommit={() => {}} />);
    fireEvent.click(screen.getByText('Sửa trực tiếp'));
    const view = [...document.querySelectorAll('[data-editor-waiting]')].find(
      (v) => v.textContent === 'Ba',
    )!;
    fireEvent.click(view, { clientX: 70, clientY: 1210 });
    expect(built()).toEqual(['Ô Hai', 'Ô Ba']);
    expect(caret('Ô Ba')).toBe('point 50 10');
    // The queue builds it no second time.
    for (let i = 0; i < 3; i++) nextBuilt();
    expect(built()).toEqual(['Ô Một', 'Ô Hai', 'Ô Ba', 'Ô Bốn']);
  });

  test('"Xong" before the others are built commits every field, and the count comes down', () => {
    const onCommit = vi.fn();
    render(<Set onCommit={onCommit} />);
    fireEvent.click(screen.getByText('Sửa trực tiếp'));
    type('Ô Hai', JSON.stringify(parseMarkdownLite('Hai mới')));
    fireEvent.click(screen.getByText('Xong'));
    expect(onCommit).toHaveBeenCalledTimes(1);
    const docs: Map<string, RichDoc> = onCommit.mock.calls[0][0];
    expect([...docs.keys()]).toEqual(['f0', 'f1', 'f2', 'f3']);
    expect(docs.get('f1')).toEqual(parseMarkdownLite('Hai mới'));
    expect(docs.get('f3')).toEqual(SET[3].doc);
    expect(count()).toBe(0);
    // Nothing is built after the edit ended.
    for (let i = 0; i < 5; i++) act(() => void vi.advanceTimersToNextTimer());
    expect(built()).toEqual([]);
    expect(document.querySelector('[data-editor-waiting]')).toBeNull();
  });

  test('nothing is built while the teacher types or holds the pointer down; the queue goes on once they pause', () => {
    // Last of the file: the queue keeps the fake clock's time of the last key.
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'performance'],
    });
    render(<Set onCommit={() => {}} />);
    fireEvent.click(screen.getByText('Sửa trực tiếp'));
    const box = screen.getByLabelText('Ô Hai');
    // A key every 80 ms for two seconds.
    for (let t = 0; t < 2000; t += 80) {
      fireEvent.keyDown(box, { key: 'a' });
      act(() => void vi.advanceTimersByTime(80));
    }
    expect(built()).toEqual(['Ô Hai']);
    nextBuilt();
    expect(built()).toEqual(['Ô Hai', 'Ô Bốn']);
    // A press held for two seconds.
    fireEvent.pointerDown(box);
    act(() => void vi.advanceTimersByTime(2000));
    expect(built()).toEqual(['Ô Hai', 'Ô Bốn']);
    fireEvent.pointerUp(box);
    nextBuilt();
    expect(built()).toEqual(['Ô Một', 'Ô Hai', 'Ô Bốn']);
  });
});
