import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import katex from 'katex';
import RichEditor from './rich-editor';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache } from './formula-drawing';
import { drawEditorFormula } from './inline-math-node';
import type { RichDoc } from './model';
import { distinct, docOf, pending } from './testing/formula-docs';
import { spokenFormulas } from './testing/spoken-formulas';
import { warmFormulaDrawing } from './testing/warm-drawing';

const nodeViews = (root: Element) => [...root.querySelectorAll<HTMLElement>('.kx-editor-math')];
const editorOf = (doc: RichDoc) =>
  render(<RichEditor label="Nội dung" value={doc} onChange={() => {}} />);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('formulas in the editor', () => {
  test(
    'an editor on hundreds of formulas opens with the view’s stand-ins and draws them later',
    { timeout: 60_000 },
    async () => {
      clearFormulaCache();
      await warmFormulaDrawing();
      const formulas = [...distinct(200), '\\frac{1}{', 'x+'.repeat(1000)];
      const { container } = editorOf(docOf(formulas));
      // Most wait, each standing in as it does in the view.
      expect(pending(container).length).toBeGreaterThan(150);
      const last = nodeViews(container).at(-3)!;
      const { container: view } = render(<RichDocView doc={docOf([formulas.at(-3)!])} />);
      expect(last.innerHTML).toBe(view.querySelector('p > span')!.outerHTML);

      await waitFor(() => expect(pending(container)).toHaveLength(0), { timeout: 50_000 });
      const drawn = nodeViews(container);
      expect(drawn).toHaveLength(formulas.length);
      drawn.forEach((el, i) => {
        const alone = document.createElement('span');
        drawEditorFormula(alone, formulas[i]);
        expect(el.innerHTML).toBe(alone.innerHTML);
        expect(el.title).toBe(alone.title);
        expect('mathError' in el.dataset).toBe('mathError' in alone.dataset);
      });
      // The one that does not parse is drawn by KaTeX, the one too large shown as marked source.
      expect(drawn.at(-2)!.querySelector('.katex-error')).not.toBeNull();
      expect(drawn.at(-1)).toHaveAttribute('data-math-error');
    },
  );

  test('an editor opened on what the view shows shows its drawings at once, drawing none again, each read from its MathML', async () => {
    clearFormulaCache();
    const doc = docOf(distinct(60));
    const { container: view } = render(<RichDocView doc={doc} />);
    await waitFor(() => expect(pending(view)).toHaveLength(0), { timeout: 20_000 });
    // The editor opens in a task of its own.
    await act(async () => {});
    const draw = vi.spyOn(
      katex as unknown as { __renderToDomTree: () => unknown },
      '__renderToDomTree',
    );
    const { container } = editorOf(doc);
    // Each as large as in the view, so the editor takes the view's place like for like.
    expect(pending(container)).toHaveLength(0);
    expect(nodeViews(container).map((el) => el.innerHTML)).toEqual(
      [...view.querySelectorAll('.kx-math')].map((el) => el.innerHTML),
    );
    expect(draw).not.toHaveBeenCalled();
    // A screen reader reads each formula's MathML, as in the view, not its source.
    const spoken = spokenFormulas(container);
    expect(spoken.map((f) => f.source)).toEqual(distinct(60));
    for (const f of spoken) {
      expect(f).toMatchObject({ role: null, label: null, drawingHidden: true });
      expect(f.mathml).toEqual(expect.arrayContaining(['math', 'mfrac', 'msqrt']));
    }
  });

  test('an editor opened on drawn formulas puts each of them on the page once', async () => {
    clearFormulaCache();
    const doc = docOf(distinct(30));
    const { container: view } = render(<RichDocView doc={doc} />);
    await waitFor(() => expect(pending(view)).toHaveLength(0), { timeout: 20_000 });
    const written = vi.spyOn(Element.prototype, 'innerHTML', 'set');
    const { container } = editorOf(doc);
    await waitFor(() => expect(pending(container)).toHaveLength(0), { timeout: 20_000 });
    expect(container.querySelectorAll('.kx-editor-math .katex')).toHaveLength(30);
    const drawn = written.mock.contexts.filter((el) =>
      (el as Element).classList.contains('kx-editor-math'),
    );
    expect(drawn).toHaveLength(30);
  });

  test('a page about to print draws every waiting formula, in views and editors', async () => {
    clearFormulaCache();
    await warmFormulaDrawing();
    const { container: editor } = editorOf(docOf(distinct(200)));
    const { container: view } = render(<RichDocView doc={docOf(distinct(200, 1000))} />);
    expect(pending(editor).length).toBeGreaterThan(100);
    expect(pending(view).length).toBeGreaterThan(100);
    act(() => void window.dispatchEvent(new Event('beforeprint')));
    expect(pending(editor)).toHaveLength(0);
    expect(pending(view)).toHaveLength(0);
  });
});
