// A formula with parts that may not fit a narrow column is drawn for the width of the paragraph
// it stands in, and drawn again when that width changes (an editor's frame, the focus mode): one
// ResizeObserver watches the paragraphs that hold such formulas, and each is shown the drawing
// its paragraph's width calls for before the page paints. Until its width is known such a
// formula stands as a formula not drawn yet. A drawing that must first be made (its parts
// stacked: several times the cost of drawing it) is made at once for a formula in or near the
// window, and through the drawing queue for the others.
import { flushSync } from 'react-dom';
import { drawLater } from './drawing-queue';
import { formulaFitting, formulaFittingAtHand, renderFormula } from './formula-drawing';

interface Watch {
  /** The formula's element, which holds the drawing or stands in for it. */
  el: HTMLElement;
  latex: string;
  /** The markup shown (undefined: none yet), and what shows another. */
  shown: string | null | undefined;
  show: (markup: string | null) => void;
  /** The last width of its paragraph and size of its font, in pixels. */
  width: number;
  em: number;
  /** Takes a drawing waiting in the queue off it. */
  unqueue?: () => void;
  /** The block watched for it. */
  paragraph?: Element;
}

const watched = new Map<Element, Set<Watch>>();
let observer: ResizeObserver | undefined;

/** How far from the window a formula is still drawn at once, as a part of the window's height. */
const NEAR = 0.25;

/** KaTeX's size against the text around it (its style sheet's `.katex` font size). */
const KATEX_EM = 1.21;
/** What is drawn at KaTeX's size: a drawing, or the stand-in of a formula not drawn yet. */
const SIZED = '.katex, .kx-math-pending';

function nearWindow(el: Element): boolean {
  const r = el.getBoundingClientRect();
  const margin = window.innerHeight * NEAR;
  return r.bottom > -margin && r.top < window.innerHeight + margin;
}

function showing(w: Watch, markup: string | null): (() => void) | null {
  if (markup === w.shown) return null;
  w.shown = markup;
  return () => w.show(markup);
}

function fit(w: Watch, width: number, shows: (() => void)[]): void {
  w.unqueue?.();
  w.unqueue = undefined;
  if (!(width > 0)) {
    // Out of the layout (a hidden step): the whole formula, fitted once it is laid out.
    const show = w.shown === undefined && showing(w, renderFormula(w.latex));
    if (show) shows.push(show);
    return;
  }
  w.width = width;
  // The drawing's size, or its stand-in's, which is the same.
  const sized = w.el.matches(SIZED) ? w.el : w.el.querySelector(SIZED);
  w.em = sized
    ? parseFloat(getComputedStyle(sized).fontSize)
    : parseFloat(getComputedStyle(w.el).fontSize) * KATEX_EM;
  let markup = formulaFittingAtHand(w.latex, w.width, w.em);
  if (markup === undefined && nearWindow(w.el)) markup = formulaFitting(w.latex, w.width, w.em);
  if (markup !== undefined) {
    const show = showing(w, markup);
    if (show) shows.push(show);
    return;
  }
  w.unqueue = drawLater(
    w.el,
    () => formulaFitting(w.latex, w.width, w.em),
    (drawn) => {
      w.unqueue = undefined;
      showing(w, drawn)?.();
    },
  );
}

function resized(entries: ResizeObserverEntry[]): void {
  const shows: (() => void)[] = [];
  for (const entry of entries) {
    const width = entry.contentBoxSize?.[0]?.inlineSize ?? entry.contentRect.width;
    for (const w of watched.get(entry.target) ?? []) fit(w, width, shows);
  }
  // Before the page paints: the teacher never sees a drawing that does not fit.
  if (shows.length > 0) flushSync(() => shows.forEach((show) => show()));
}

/** The block a formula's line stands in (marks of an editor wrap its element). */
function paragraphOf(el: HTMLElement): Element | null {
  return el.closest('p, li, td, th') ?? el.parentElement;
}

// Node views of an editor are made before the editor is on the page: they are watched from
// the next frame on, which still comes before the page paints them.
const unplaced = new Set<Watch>();
let frame: number | null = null;

function placeUnplaced(): void {
  frame = null;
  for (const w of unplaced) {
    if (!w.el.isConnected) continue;
    unplaced.delete(w);
    attach(w);
  }
  if (unplaced.size > 0) frame = requestAnimationFrame(placeUnplaced);
}

function attach(w: Watch): void {
  const paragraph = paragraphOf(w.el);
  if (!paragraph) return;
  w.paragraph = paragraph;
  observer ??= new ResizeObserver(resized);
  let watches = watched.get(paragraph);
  if (!watches) {
    watches = new Set();
    watched.set(paragraph, watches);
  } else {
    // Watched again, so that its size is reported again, for this formula too.
    observer.unobserve(paragraph);
  }
  watches.add(w);
  observer.observe(paragraph);
}

function detach(w: Watch): void {
  w.unqueue?.();
  unplaced.delete(w);
  const paragraph = w.paragraph;
  const watches = paragraph && watched.get(paragraph);
  if (!paragraph || !watches) return;
  watches.delete(w);
  if (watches.size === 0) {
    watched.delete(paragraph);
    observer?.unobserve(paragraph);
  }
}

/** Whether the page can learn the widths of paragraphs (a test's document cannot). */
export function widthsKnown(): boolean {
  return typeof ResizeObserver === 'function';
}

/**
 * Shows `el`'s formula the drawing that fits its paragraph from now on: `show` puts it on the
 * page, the first time before the page paints `el`, which stands in for it until then. Gives
 * what stops it.
 */
export function watchWidth(
  el: HTMLElement,
  latex: string,
  show: (markup: string | null) => void,
): () => void {
  if (!widthsKnown()) return () => {};
  const w: Watch = { el, latex, shown: undefined, show, width: 0, em: 0 };
  if (el.isConnected) attach(w);
  else {
    unplaced.add(w);
    frame ??= requestAnimationFrame(placeUnplaced);
  }
  return () => detach(w);
}
