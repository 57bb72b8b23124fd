import { afterEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import katex from 'katex';
import { RichDocView } from './rich-doc-view';
import { clearFormulaCache, renderFormula } from './formula-drawing';
import { MathSpan } from './math-span';
import { distinct, docOf, pending } from './testing/formula-docs';
import { spokenFormulas } from './testing/spoken-formulas';
import { formulaToWordMath } from '../export/latex-to-word-math';

/** Waits until no formula of `root` waits to be drawn, looking now and then. */
async function allDrawn(root: Element, ms = 60_000): Promise<void> {
  const end = Date.now() + ms;
  while (pending(root).length > 0) {
    if (Date.now() > end) throw new Error(`${pending(root).length} formulas still wait`);
    await new Promise((resume) => setTimeout(resume, 100));
  }
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('formulas drawn after the document is shown', () => {
  test('a formula drawn later is the one drawn at once: bounds, error marking and label', async () => {
    clearFormulaCache();
    // Ordinary ones, ones that do not parse, and ones too large to draw, many of each.
    const formulas = Array.from({ length: 60 }, (_, i) =>
      [
        `\\lim_{x \\to ${i}} \\frac{x^2 - ${i * i}}{x - ${i}}`,
        `\\frac{${i}}{`,
        `${'x+'.repeat(1000)}${i}`,
        `\\text{Vận tốc ${i}} v = \\sqrt{2gh}`,
      ].at(i % 4)!,
    );
    const { container } = render(<RichDocView doc={docOf(formulas)} />);
    // Most wait: the mounting view drew only a few.
    expect(pending(container).length).toBeGreaterThan(10);
    await allDrawn(container as HTMLElement);
    const later = [...container.querySelectorAll('p > span')].map((el) => el.outerHTML);
    expect(later).toHaveLength(60);

    clearFormulaCache();
    const atOnce: string[] = [];
    for (const latex of formulas) {
      // Each in a task of its own, as a view that mounts with one formula.
      await new Promise((resume) => setTimeout(resume, 0));
      const { container: one, unmount } = render(<MathSpan latex={latex} />);
      atOnce.push(one.firstElementChild!.outerHTML);
      unmount();
    }
    expect(later).toEqual(atOnce);
    expect(container.querySelectorAll('[data-math-error]')).toHaveLength(30);
    // Drawn at once or later, each is read from its MathML.
    const spoken = spokenFormulas(container);
    expect(spoken.map((f) => f.source)).toEqual(
      formulas.filter((_, i) => i % 4 === 0 || i % 4 === 3),
    );
    spoken.forEach((f, i) => {
      expect(f).toMatchObject({ label: null, drawingHidden: true });
      expect(f.mathml).toEqual(expect.arrayContaining(['math', i % 2 ? 'msqrt' : 'mfrac']));
    });
  });

  test('what is in the window is drawn before what comes before it in the document', async () => {
    clearFormulaCache();
    // The window as the engine reports it: the observed elements it is told are in view.
    const observed = new Set<Element>();
    let report: (entries: { target: Element; isIntersecting: boolean }[]) => void = () => {};
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: typeof report) {
          report = callback;
        }
        observe(el: Element) {
          observed.add(el);
        }
        unobserve(el: Element) {
          observed.delete(el);
        }
        disconnect() {}
      },
    );
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { container } = render(<RichDocView doc={docOf(distinct(400))} />);
    const paragraphs = [...container.querySelectorAll('p')];
    const waitingAt = (i: number) => paragraphs[i].querySelector('.kx-math-pending') !== null;
    expect(waitingAt(200)).toBe(true);
    expect(waitingAt(397)).toBe(true);
    // The last three paragraphs are in the window.
    act(() =>
      report(
        [397, 398, 399].map((i) => ({
          target: paragraphs[i].querySelector('.kx-math-pending')!,
          isIntersecting: true,
        })),
      ),
    );
    // Slice by slice (a slow machine draws few in each) until they are drawn…
    for (let i = 0; i < 3 && [397, 398, 399].some(waitingAt); i++) {
      act(() => void vi.advanceTimersToNextTimer());
    }
    expect([397, 398, 399].map(waitingAt)).toEqual([false, false, false]);
    // …before those above them.
    expect(waitingAt(396)).toBe(true);
    expect(pending(container).length).toBeGreaterThan(50);
    // The rest follows, slice by slice.
    for (let i = 0; i < 2000 && pending(container).length > 0; i++) {
      act(() => void vi.advanceTimersToNextTimer());
    }
    expect(pending(container)).toHaveLength(0);
    expect(observed.size).toBe(0);
  });

  test('on a busy machine, where every step seems slow, each slice still draws several', () => {
    clearFormulaCache();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // The page thread waits for a CPU between any two steps: 40 ms seem to pass each time.
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 40));
    const { container } = render(<RichDocView doc={docOf(distinct(40, 1000))} />);
    const waiting = pending(container).length;
    expect(waiting).toBeGreaterThan(30);
    let slices = 0;
    for (; slices < 100 && pending(container).length > 0; slices++) {
      act(() => void vi.advanceTimersToNextTimer());
    }
    expect(pending(container)).toHaveLength(0);
    expect(slices).toBeLessThanOrEqual(Math.ceil(waiting / 4));
    vi.mocked(performance.now).mockRestore();
  });

  test('a document of more than 2,000 distinct formulas keeps its drawings for the export', async () => {
    clearFormulaCache();
    // Small ones, drawn ahead so that the view mounts with most of them at hand.
    const formulas = Array.from({ length: 2100 }, (_, i) => `a_{${i}}`);
    for (const latex of formulas) renderFormula(latex);
    const { container } = render(<RichDocView doc={docOf(formulas)} />);
    await allDrawn(container as HTMLElement);
    // Other formulas drawn meanwhile (another document, the editors) push out none of them.
    for (let i = 0; i < 2500; i++) renderFormula(`b_{${i}}`);
    const draw = vi.spyOn(
      katex as unknown as { __renderToDomTree: () => unknown },
      '__renderToDomTree',
    );
    for (const latex of formulas) expect(formulaToWordMath(latex).ok).toBe(true);
    expect(draw).not.toHaveBeenCalled();
    draw.mockRestore();
  }, 120_000);
});
