// A formula takes 1–2 ms to draw and about as long to lay out: a document or an editor of
// hundreds drawn in one go would hold the page for seconds. So whoever shows formulas (the
// read-only view, the editor's formula nodes) draws only a few at once, and queues the rest
// here: they are drawn in short slices between which the page paints and answers, those in
// the window first, then the others in the order they were queued (document order).
import { flushSync } from 'react-dom';

/** Drawn as views mount: drawings within this many milliseconds of one task… */
const AT_ONCE_MS = 8;
/** …and never fewer than these, whatever they cost; nor in a later slice. */
const AT_ONCE_COUNT = 4;
/**
 * One slice of later drawing, showing what was drawn included, in milliseconds. The layout
 * that follows is left to the frame: it lays the whole sheet out whatever a slice showed, so
 * counted here it would make slices smaller and more of them, each with a layout as long.
 */
const SLICE_MS = 24;

let taskSpent = 0;
let taskCount = 0;
let taskOpen = false;
// The page's first drawing costs many times a later one (the renderer's code runs for the
// first time): it is done in a slice of its own, not in the task that mounts a document.
let warm = false;
/** Milliseconds it takes to show one drawing, as last measured. */
let showEach = 0.3;

/**
 * The drawing when it is `atHand` or fits in this task's allowance (then `draw` makes it);
 * undefined when it must be queued. What showing a drawing costs the page counts in the
 * allowance, as the slices last measured it: a drawing kept from the view costs nothing to
 * make, but as much as any to show. (A view shows a drawing at hand at once, so that a
 * field shown again after an edit does not blink; an editor passes false.)
 */
export function drawWithinTask<T>(atHand: boolean, draw: () => T): T | undefined {
  if (atHand) return draw();
  if (!warm || (taskCount >= AT_ONCE_COUNT && taskSpent >= AT_ONCE_MS)) return undefined;
  if (!taskOpen) {
    taskOpen = true;
    // The allowance is per task: a microtask runs once the mounting code has returned.
    queueMicrotask(() => {
      taskOpen = false;
      taskSpent = 0;
      taskCount = 0;
    });
  }
  const start = performance.now();
  const drawing = draw();
  taskSpent += performance.now() - start + showEach;
  taskCount += 1;
  return drawing;
}

interface Waiting {
  el: Element;
  /** Makes the drawing and gives what shows it. */
  draw(): () => void;
}

/** Drawings waiting, in the order they were queued. */
const waiting = new Set<Waiting>();
/** Those of them in or near the window. */
const onScreen = new Set<Waiting>();
const byElement = new Map<Element, Waiting>();
let observer: IntersectionObserver | undefined;
let timer: ReturnType<typeof setTimeout> | null = null;

function screenObserver(): IntersectionObserver | undefined {
  if (observer === undefined && typeof IntersectionObserver === 'function') {
    observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          const w = byElement.get(e.target);
          if (!w) continue;
          if (e.isIntersecting) onScreen.add(w);
          else onScreen.delete(w);
        }
      },
      { rootMargin: '25% 0px' },
    );
  }
  return observer;
}

/**
 * Queues a drawing for the element that stands in for it: `draw` makes it, `show` puts it on
 * the page (all of a slice's shown together, in one React update). Gives what takes it off
 * the queue (the element leaves the page, or its formula changes).
 */
export function drawLater<T>(el: Element, draw: () => T, show: (drawing: T) => void): () => void {
  const w: Waiting = {
    el,
    draw() {
      const drawing = draw();
      return () => show(drawing);
    },
  };
  waiting.add(w);
  byElement.set(el, w);
  screenObserver()?.observe(el);
  timer ??= setTimeout(drawSlice, 0);
  return () => forget(w);
}

function forget(w: Waiting): void {
  waiting.delete(w);
  onScreen.delete(w);
  byElement.delete(w.el);
  observer?.unobserve(w.el);
}

/** Whether a drawing in or near the window waits (what else the page does can wait for it). */
export function drawingInWindow(): boolean {
  return onScreen.size > 0;
}

function nextWaiting(): Waiting | undefined {
  for (const w of onScreen) return w;
  for (const w of waiting) return w;
  return undefined;
}

/** Draws waiting formulas for about `budget` ms and shows them before it returns. */
function drawSlice(budget = SLICE_MS): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const start = performance.now();
  const shows: (() => void)[] = [];
  for (let w = nextWaiting(); w; w = nextWaiting()) {
    forget(w);
    shows.push(w.draw());
    warm = true;
    // Never fewer than a mounting view draws: on a busy machine the clock also counts the
    // time the page waits for a CPU, and one formula a slice left a sheet blank for seconds.
    if (shows.length < AT_ONCE_COUNT) continue;
    if (performance.now() - start + shows.length * showEach >= budget) break;
  }
  // Shown within the slice, so what it costs the page counts in it.
  const shown = performance.now();
  flushSync(() => {
    for (const show of shows) show();
  });
  if (shows.length > 0) showEach = (showEach + (performance.now() - shown) / shows.length) / 2;
  if (waiting.size > 0) timer = setTimeout(drawSlice, 0);
}

/** Draws and shows everything waiting, now. */
export function drawEverything(): void {
  drawSlice(Infinity);
}

// A printed page is laid out at once: every formula is drawn first.
if (typeof window !== 'undefined') {
  window.addEventListener('beforeprint', drawEverything);
}
