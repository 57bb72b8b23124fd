import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import katex from 'katex';
import RichEditor from './rich-editor';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache } from './formula-drawing';
import { drawEditorFormula } from './inline-math-node';
import type { RichDoc } from './model';
import { distinct, docOf, pending } from './testing/formula-docs';
import { showingCostsPerFormula } from './testing/showing-clock';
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

  test('an editor opened on what the view shows puts its formulas on the page in slices, drawing none again, each read from its MathML', async () => {
    clearFormulaCache();
    const doc = docOf(distinct(60));
    const { container: view } = render(<RichDocView doc={doc} />);
    await waitFor(() => expect(pending(view)).toHaveLength(0), { timeout: 20_000 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // Showing each formula costs 2 ms; slices of other formulas find it out.
    showingCostsPerFormula(2);
    const { container: other } = render(<RichDocView doc={docOf(distinct(200, 500))} />);
    for (let i = 0; i < 100 && pending(other).length > 0; i++) {
      act(() => void vi.advanceTimersToNextTimer());
    }
    // The editor opens in a task of its own.
    await act(async () => {});
    const draw = vi.spyOn(
      katex as unknown as { __renderToDomTree: () => unknown },
      '__renderToDomTree',
    );
    const drawn = () => container.querySelectorAll('.kx-editor-math .katex').length;
    const { container } = editorOf(doc);
    // The task that opens the editor shows what its allowance of 8 ms holds: 4 formulas.
    expect(drawn()).toBeLessThanOrEqual(5);
    expect(pending(container).length).toBeGreaterThanOrEqual(55);
    const perSlice: number[] = [];
    for (let i = 0; i < 50 && pending(container).length > 0; i++) {
      const before = drawn();
      act(() => void vi.advanceTimersToNextTimer());
      perSlice.push(drawn() - before);
    }
    expect(pending(container)).toHaveLength(0);
    // Slices of what their 24 ms hold.
    expect(Math.max(...perSlice)).toBeLessThanOrEqual(20);
    expect(drawn()).toBe(60);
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
