// What the teacher copies from a document shown read-only holds each formula once: in the plain
// text as its source between dollar signs (as KaTeX's own copy extension writes it), in the
// HTML as the program's own formula, which a field's editor takes back as a formula (and any
// other program shows as its source). A selection that starts or ends inside a formula takes
// the whole formula. An editor copies its own content (inline-math-node.ts writes its formulas
// the same way).

/** Every element on the page that stands for one formula, drawn or not, carries its source. */
const FORMULA = '[data-latex]';

/** Parts of the page that are not the document's text: buttons, icons, toolbars. */
const NOT_TEXT = 'button, svg, script, style, [hidden], [aria-hidden="true"], .kx-no-print';

const BLOCKS = new Set([
  'ARTICLE',
  'BLOCKQUOTE',
  'DIV',
  'FOOTER',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'HEADER',
  'LI',
  'OL',
  'P',
  'SECTION',
  'TABLE',
  'TD',
  'TH',
  'TR',
  'UL',
]);

/** The program's formula as copied: an editor reads its `data-latex`; others show its text. */
export function copiedFormula(doc: Document, latex: string): HTMLElement {
  const span = doc.createElement('span');
  span.dataset.type = 'inline-math';
  span.dataset.latex = latex;
  span.textContent = `$${latex}$`;
  return span;
}

/** The plain text of copied content: blocks on lines of their own, formulas as `$source$`. */
export function plainTextOf(root: Node): string {
  const lines: string[] = [];
  let line = '';
  const endLine = () => {
    const text = line.replace(/ {2,}/g, ' ').trim();
    if (text !== '') lines.push(text);
    line = '';
  };
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      line += (node as Text).data.replace(/\s+/g, ' ');
      return;
    }
    if (!(node instanceof Element)) {
      node.childNodes.forEach(walk);
      return;
    }
    if (node.matches(FORMULA)) {
      line += `$${node.getAttribute('data-latex')}$`;
      return;
    }
    if (node.matches(NOT_TEXT)) return;
    if (node.tagName === 'BR') {
      lines.push(line.replace(/ {2,}/g, ' ').trim());
      line = '';
      return;
    }
    const block = BLOCKS.has(node.tagName);
    if (block) endLine();
    node.childNodes.forEach(walk);
    if (block) endLine();
  };
  walk(root);
  endLine();
  return lines.join('\n');
}

/** Copied content as the clipboard gets it: each formula once, in both forms. */
export function copiedContent(fragment: DocumentFragment): { html: string; text: string } {
  const doc = fragment.ownerDocument;
  for (const el of fragment.querySelectorAll(FORMULA)) {
    el.replaceWith(copiedFormula(doc, el.getAttribute('data-latex') ?? ''));
  }
  for (const el of fragment.querySelectorAll(NOT_TEXT)) el.remove();
  const box = doc.createElement('div');
  box.append(fragment);
  return { html: box.innerHTML, text: plainTextOf(box) };
}

function formulaAround(node: Node): Element | null {
  return (node instanceof Element ? node : node.parentElement)?.closest(FORMULA) ?? null;
}

function onCopy(event: ClipboardEvent): void {
  // An editor has copied its own selection already.
  if (event.defaultPrevented || !event.clipboardData) return;
  const selection = document.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0).cloneRange();
  const start = formulaAround(range.startContainer);
  if (start) range.setStartBefore(start);
  const end = formulaAround(range.endContainer);
  if (end) range.setEndAfter(end);
  const fragment = range.cloneContents();
  // Without a formula the browser copies as it does.
  if (!fragment.querySelector(FORMULA)) return;
  const { html, text } = copiedContent(fragment);
  event.clipboardData.setData('text/html', html);
  event.clipboardData.setData('text/plain', text);
  event.preventDefault();
}

// A drawing's glyphs are not text the browser selects (formula-glyphs.ts): a formula in the
// selection is marked, and drawn as selected.
let marked: Element[] = [];
let frame: number | null = null;

function markSelected(): void {
  frame = null;
  const selection = document.getSelection();
  const now: Element[] = [];
  if (selection && !selection.isCollapsed && selection.rangeCount > 0) {
    const within = selection.getRangeAt(0).commonAncestorContainer;
    const root = within instanceof Element ? within : within.parentElement;
    const around = root && formulaAround(root);
    if (around) now.push(around);
    else if (root) {
      for (const el of root.querySelectorAll(FORMULA)) {
        if (selection.containsNode(el, true)) now.push(el);
      }
    }
  }
  for (const el of marked) if (!now.includes(el)) el.removeAttribute('data-selected');
  for (const el of now) el.setAttribute('data-selected', '');
  marked = now;
}

function onSelectionChange(): void {
  const selection = document.getSelection();
  // Caret moves while typing cost nothing.
  if (marked.length === 0 && (!selection || selection.isCollapsed)) return;
  if (frame === null) frame = requestAnimationFrame(markSelected);
}

if (typeof document !== 'undefined') {
  document.addEventListener('copy', onCopy);
  document.addEventListener('selectionchange', onSelectionChange);
}
