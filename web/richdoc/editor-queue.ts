// An editor costs tens of milliseconds to build, more with many formulas, and a set of fields
// opened for editing has up to a dozen: built in one update they hold the page for half a
// second. So the field the teacher works in is built in the update that opens the set, and
// the others wait here: each is built in a task of its own once the page has painted and the
// formulas in the window are drawn, those in the window first, then the others in the order
// they were queued (document order). The teacher comes first: nothing is built while keys
// arrive or the pointer is pressed (a field pressed on would be replaced under it), only once
// they have paused.
import { flushSync } from 'react-dom';
import { drawingInWindow } from './drawing-queue';

interface Waiting {
  /** The field's read-only view, standing in until its editor is built. */
  view(): Element | null;
  build(): void;
}

const waiting = new Set<Waiting>();
/** What the next build waits for, while one is scheduled. */
interface Scheduled {
  frame: number | null;
  timers: ReturnType<typeof setTimeout>[];
}
let scheduled: Scheduled | null = null;

/**
 * Queues the building of a field's editor (`build` shows it, as a React state update).
 * Gives what takes it off the queue (the field is built at a click, or leaves the page).
 */
export function buildLater(view: () => Element | null, build: () => void): () => void {
  listen();
  const w: Waiting = { view, build };
  waiting.add(w);
  schedule();
  return () => {
    waiting.delete(w);
    if (waiting.size === 0) unschedule();
  };
}

/** How long the queue waits for a frame at most, in milliseconds. */
const FRAME_WAIT_MS = 100;
/** How long after the teacher's last key or press the queue builds again, in milliseconds. */
const QUIET_MS = 500;

let lastInput = -Infinity;
let pressed = false;
let listening = false;

function listen(): void {
  if (listening || typeof document === 'undefined') return;
  listening = true;
  const input = () => void (lastInput = performance.now());
  const options = { capture: true, passive: true };
  document.addEventListener('keydown', input, options);
  document.addEventListener('beforeinput', input, options);
  document.addEventListener(
    'pointerdown',
    () => {
      pressed = true;
      input();
    },
    options,
  );
  for (const type of ['pointerup', 'pointercancel']) {
    document.addEventListener(
      type,
      () => {
        pressed = false;
        input();
      },
      options,
    );
  }
}

/** Milliseconds until the teacher's keys and presses have paused; 0 once they have. */
function teacherBusy(): number {
  if (pressed) return QUIET_MS;
  return Math.max(0, lastInput + QUIET_MS - performance.now());
}

// After a frame, so that the editor built with the click is on the screen before the next
// is built; a timer too, since a page out of sight gets no frames.
function schedule(): void {
  if (scheduled || waiting.size === 0) return;
  const s: Scheduled = { frame: null, timers: [] };
  scheduled = s;
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    s.timers.push(setTimeout(buildOne, 0));
  };
  if (typeof requestAnimationFrame === 'function') s.frame = requestAnimationFrame(start);
  s.timers.push(setTimeout(start, FRAME_WAIT_MS));
}

function unschedule(): void {
  if (!scheduled) return;
  if (scheduled.frame !== null) cancelAnimationFrame(scheduled.frame);
  for (const t of scheduled.timers) clearTimeout(t);
  scheduled = null;
}

function inWindow(el: Element): boolean {
  const r = el.getBoundingClientRect();
  return r.bottom > 0 && r.top < window.innerHeight && r.right > 0 && r.left < window.innerWidth;
}

function next(): Waiting | undefined {
  let first: Waiting | undefined;
  for (const w of waiting) {
    const el = w.view();
    if (el && inWindow(el)) return w;
    first ??= w;
  }
  return first;
}

function buildOne(): void {
  unschedule();
  const busy = teacherBusy();
  if (busy > 0) {
    if (waiting.size > 0) scheduled = { frame: null, timers: [setTimeout(buildOne, busy)] };
    return;
  }
  // The formulas in the window first: those of the editor just built are what the teacher
  // looks at.
  if (drawingInWindow()) {
    schedule();
    return;
  }
  const w = next();
  if (w) {
    waiting.delete(w);
    keepingWhatIsInView(w.view(), () => flushSync(w.build));
  }
  schedule();
}

/**
 * Builds a field, keeping what the teacher looks at in place: an editor is taller than its
 * view (its toolbar, its frame), and one built above the window would push the text in the
 * window down, under the caret, while the teacher types.
 */
function keepingWhatIsInView(view: Element | null, build: () => void): void {
  const box = view?.getBoundingClientRect();
  const above = box !== undefined && box.height > 0 && box.bottom <= 0;
  const anchor = above
    ? document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2)
    : null;
  const before = anchor?.getBoundingClientRect().top;
  build();
  if (!anchor || before === undefined || !anchor.isConnected) return;
  const moved = anchor.getBoundingClientRect().top - before;
  if (moved !== 0) scrollerOf(anchor).scrollTop += moved;
}

function scrollerOf(el: Element): Element {
  for (let e = el.parentElement; e; e = e.parentElement) {
    const { overflowY } = getComputedStyle(e);
    if ((overflowY === 'auto' || overflowY === 'scroll') && e.scrollHeight > e.clientHeight)
      return e;
  }
  return document.scrollingElement ?? document.documentElement;
}
