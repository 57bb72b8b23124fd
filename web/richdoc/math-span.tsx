import 'katex/dist/katex.min.css';
import { memo, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { MATH_ERROR_TITLE, mathErrorTitle } from './formula-limits';
import { drawnFormula, holdFormula, renderFormula } from './formula-drawing';

export { MATH_ERROR_TITLE };

// A formula takes 1–2 ms to draw on the page: a document of hundreds drawn as it mounts held
// the page for seconds. So a mounting view draws only a few at once, and the rest in short
// slices between which the page paints and answers: the formulas in the window first, then
// the others in document order. Until it is drawn a formula shows a blank of about its size.

/** Drawn as the views mount: formulas within this many milliseconds of one task… */
const AT_ONCE_MS = 8;
/** …and never fewer than these, whatever they cost; nor in a later slice. */
const AT_ONCE_COUNT = 4;
/** One slice of later drawing, the views' update included, in milliseconds. */
const SLICE_MS = 24;

let taskSpent = 0;
let taskCount = 0;
let taskOpen = false;
// The page's first drawing costs many times a later one (the renderer's code runs for the
// first time): it is done in a slice of its own, not in the task that mounts a document.
let warm = false;

/** The drawing when it is at hand or fits in this task's allowance; else undefined. */
function drawNow(latex: string): string | null | undefined {
  if (drawnFormula(latex) !== undefined) return renderFormula(latex);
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
  const html = renderFormula(latex);
  taskSpent += performance.now() - start;
  taskCount += 1;
  return html;
}

interface Waiting {
  latex: string;
  el: Element;
  show(html: string | null): void;
}

/** Formulas waiting to be drawn, in document order (views mount in it). */
const waiting = new Set<Waiting>();
/** Those of them in or near the window. */
const onScreen = new Set<Waiting>();
const byElement = new Map<Element, Waiting>();
let observer: IntersectionObserver | undefined;
let timer: ReturnType<typeof setTimeout> | null = null;
/** Milliseconds the views take to show one drawn formula, as last measured. */
let showEach = 0.3;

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

function drawLater(latex: string, el: Element, show: (html: string | null) => void): () => void {
  const w: Waiting = { latex, el, show };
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
  const drawn: [Waiting, string | null][] = [];
  for (let w = nextWaiting(); w; w = nextWaiting()) {
    forget(w);
    drawn.push([w, renderFormula(w.latex)]);
    warm = true;
    // Never fewer than a mounting view draws: on a busy machine the clock also counts the
    // time the page waits for a CPU, and one formula a slice left a sheet blank for seconds.
    if (drawn.length < AT_ONCE_COUNT) continue;
    if (performance.now() - start + drawn.length * showEach >= budget) break;
  }
  // Shown within the slice, so what it costs the page counts in it.
  const shown = performance.now();
  flushSync(() => {
    for (const [w, html] of drawn) w.show(html);
  });
  if (drawn.length > 0) showEach = (showEach + (performance.now() - shown) / drawn.length) / 2;
  if (waiting.size > 0) timer = setTimeout(drawSlice, 0);
}

// A printed page is laid out at once: every formula is drawn first.
if (typeof window !== 'undefined') {
  window.addEventListener('beforeprint', () => drawSlice(Infinity));
}

// Until it is drawn, a formula shows its source, hidden, as about the glyphs it will draw:
// commands that only lay out (or spell text, which stays) take no room, any other command
// stands for one glyph, braces and script marks for none. Text takes less room than a
// layout box of its own, and the page lays out hundreds of them as it opens.
const LAYOUT =
  /\\(?:left|right|[dt]?frac|sqrt|vec|hat|bar|overline|underline|math[a-z]+|text[a-z]*|operatorname|displaystyle|limits|begin\{\w*\}|end\{\w*\})(?![a-zA-Z])/g;
const COMMAND = /\\[a-zA-Z]+/g;
const SCRIPT_MARKS = /\\.|[{}^_]/g;
/** Formulas that stand taller than a line of text: fractions, roots, big operators, rows. */
const TALL = /\\(?:[dt]?frac|sqrt|int|sum|prod|lim|begin|binom|overline|vec|hat)(?![a-zA-Z])/;

function blankText(latex: string): string {
  return latex.replace(LAYOUT, '').replace(COMMAND, 'x').replace(SCRIPT_MARKS, '') || 'x';
}

export interface MathSpanProps {
  latex: string;
}

/** One inline formula; one that cannot be drawn shows its source, as text, marked. */
export const MathSpan = memo(function MathSpan({ latex }: MathSpanProps) {
  const blank = useRef<HTMLSpanElement>(null);
  const [later, setLater] = useState<{ latex: string; html: string | null } | null>(null);
  const html = later?.latex === latex ? later.html : drawNow(latex);
  const pending = html === undefined;
  useEffect(() => {
    // The drawings of what is on the page stay at hand for the export.
    const release = holdFormula(latex);
    if (!pending || !blank.current) return release;
    const forget = drawLater(latex, blank.current, (drawn) => setLater({ latex, html: drawn }));
    return () => {
      forget();
      release();
    };
  }, [latex, pending]);
  if (pending) {
    const tall = TALL.test(latex);
    return (
      <span
        ref={blank}
        className={tall ? 'kx-math-pending kx-math-pending--tall' : 'kx-math-pending'}
      >
        {blankText(latex)}
      </span>
    );
  }
  if (html === null) {
    return (
      <span className="kx-math-error" data-math-error="" title={mathErrorTitle(latex)}>
        {latex}
      </span>
    );
  }
  return <span className="kx-math" dangerouslySetInnerHTML={{ __html: html }} />;
});
