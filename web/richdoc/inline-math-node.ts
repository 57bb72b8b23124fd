import { InputRule, mergeAttributes, Node, type Editor } from '@tiptap/react';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin } from '@tiptap/pm/state';
import type { NodeView } from '@tiptap/pm/view';
import type { KatexOptions } from 'katex';
import { drawWithinLimits, FORMULA_LIMITS, mathErrorTitle } from './formula-limits';
import { drawnFormula, mayBeStacked, pageMarkup, renderFormula } from './formula-drawing';
import { drawLater, drawWithinTask } from './drawing-queue';
import { placeholderClass, placeholderText } from './formula-placeholder';
import { watchWidth, widthsKnown } from './formula-width';

export const FORMULA_PROMPT = 'Nhập công thức LaTeX (ví dụ: x^2 + 1):';

// Inside the editor a broken formula is drawn by KaTeX itself (its error colour, the parser's
// message as tooltip) so that typing on never stops. `trust` stays off here as well, and the
// same bounds as in the view apply.
const EDITOR_OPTIONS: KatexOptions = {
  displayMode: false,
  output: 'htmlAndMathml',
  strict: 'ignore',
  throwOnError: false,
  trust: false,
  ...FORMULA_LIMITS,
};

/**
 * The editor's drawing of a formula, or null when it must not be drawn. What the view draws is
 * the same (the options differ only in what a formula that does not parse shows), so the
 * view's drawings are shared: an editor opened on a field it showed draws nothing again.
 */
function editorDrawing(latex: string): string | null {
  const drawn = renderFormula(latex);
  if (drawn !== null) return drawn;
  let own = refused.get(latex);
  if (own === undefined) {
    if (refused.size >= REFUSED_LIMIT) refused.clear();
    const drawn = drawWithinLimits(latex, EDITOR_OPTIONS);
    own = drawn === null ? null : pageMarkup(drawn);
    refused.set(latex, own);
  }
  return own;
}

// The editor's own drawings of formulas the view refused (KaTeX's error drawing, or null for
// one too large): checking the bounds again costs tens of ms each time a node view mounts.
const REFUSED_LIMIT = 200;
const refused = new Map<string, string | null>();

/** Puts a drawing (or, for null, the marked source) in a node view. */
function putDrawing(dom: HTMLElement, latex: string, html: string | null): void {
  if (html === null) {
    dom.textContent = latex;
    dom.dataset.mathError = '';
    dom.title = mathErrorTitle(latex);
    return;
  }
  // Read out from its MathML, as in the view.
  dom.innerHTML = html;
  delete dom.dataset.mathError;
  dom.removeAttribute('title');
}

/** Puts in a node view the stand-in of a formula not drawn yet, sized as the view's. */
function standIn(dom: HTMLElement, latex: string): HTMLElement {
  const blank = document.createElement('span');
  blank.className = placeholderClass(latex);
  blank.textContent = placeholderText(latex);
  blank.dataset.latex = latex;
  dom.replaceChildren(blank);
  delete dom.dataset.mathError;
  dom.removeAttribute('title');
  return blank;
}

/**
 * Shows a drawing in a node view. One that may be stacked is drawn for the editor's width, as
 * in the view, and stands in until that is known; the editor's own drawings (of a formula that
 * does not parse) are not the view's. Gives what stops its width watch.
 */
function showDrawing(dom: HTMLElement, latex: string, html: string | null): () => void {
  if (html === null || html !== renderFormula(latex) || !widthsKnown() || !mayBeStacked(latex)) {
    putDrawing(dom, latex, html);
    return () => {};
  }
  standIn(dom, latex);
  return watchWidth(dom, latex, (markup) => putDrawing(dom, latex, markup));
}

/** Draws one formula into its node view; what must not be drawn shows as marked source. */
export function drawEditorFormula(dom: HTMLElement, latex: string): void {
  showDrawing(dom, latex, editorDrawing(latex));
}

/**
 * Shows a formula in its node view: the drawing the view showed at once, so that the editor
 * takes the view's place like for like; another drawn now while the task's allowance lasts,
 * else the view's stand-in until the queue draws it. Gives what takes it off the queue.
 */
function showEditorFormula(dom: HTMLElement, latex: string): () => void {
  const html = drawWithinTask(drawnFormula(latex) !== undefined, () => editorDrawing(latex));
  if (html !== undefined) return showDrawing(dom, latex, html);
  let unwatch = () => {};
  const unqueue = drawLater(
    standIn(dom, latex),
    () => editorDrawing(latex),
    (drawn) => {
      unwatch = showDrawing(dom, latex, drawn);
    },
  );
  return () => {
    unqueue();
    unwatch();
  };
}

/** Asks for a formula; null when cancelled, otherwise the trimmed answer. */
export function askFormula(current: string): string | null {
  const answer = window.prompt(FORMULA_PROMPT, current);
  return answer === null ? null : answer.trim();
}

/** The inline formula node: an atom holding its LaTeX source in `attrs.latex`. */
export const InlineMathNode = Node.create({
  name: 'inlineMath',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      latex: {
        default: '',
        parseHTML: (el) => el.getAttribute('data-latex') ?? '',
        renderHTML: (attrs) => ({ 'data-latex': attrs.latex }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-type="inline-math"]' }];
  },

  // What the editor copies: its source between dollar signs in the plain text, and in the HTML
  // as the program's formula, with that text for any other program (formula-copy.ts).
  renderHTML({ node, HTMLAttributes }) {
    return [
      'span',
      mergeAttributes({ 'data-type': 'inline-math' }, HTMLAttributes),
      `$${node.attrs.latex as string}$`,
    ];
  },

  renderText({ node }) {
    return `$${node.attrs.latex as string}$`;
  },

  addInputRules() {
    return [
      // $$…$$ not preceded by a third dollar sign.
      new InputRule({
        find: /(?<!\$)\$\$([^$]+)\$\$$/,
        handler: ({ state, range, match }) => {
          state.tr.replaceWith(range.from, range.to, this.type.create({ latex: match[1] }));
        },
      }),
    ];
  },

  // The node view comes from a plugin, not from the extension's own node view: the editor
  // hands the view a new node view function as it goes on the page, and the view then draws
  // the whole document again, in the page, keeping its scroll position by reading the layout
  // (a forced layout of the plan per editor: seconds for an activity of hundreds of formulas).
  // A plugin's function stays the same, so the document is drawn once, before it is shown.
  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        props: {
          nodeViews: {
            [this.name]: (node, _view, getPos) => formulaNodeView(editor, node, getPos),
          },
        },
      }),
    ];
  },
});

/** A formula in the editor: drawn, and asked for again when clicked. */
function formulaNodeView(
  editor: Editor,
  node: ProseMirrorNode,
  getPos: () => number | undefined,
): NodeView {
  let current = node;
  const dom = document.createElement('span');
  dom.className = 'kx-editor-math';
  dom.contentEditable = 'false';
  dom.dataset.type = 'inline-math';
  dom.dataset.latex = current.attrs.latex as string;
  let forget = showEditorFormula(dom, current.attrs.latex as string);

  dom.addEventListener('click', (event) => {
    if (!editor.isEditable) return;
    event.preventDefault();
    const latex = askFormula(current.attrs.latex as string);
    const pos = getPos();
    if (latex === null || typeof pos !== 'number') return;
    const { tr } = editor.state;
    if (latex === '') tr.delete(pos, pos + current.nodeSize);
    else tr.setNodeMarkup(pos, undefined, { ...current.attrs, latex });
    editor.view.dispatch(tr);
  });

  return {
    dom,
    update: (next) => {
      if (next.type !== current.type) return false;
      if (next.attrs.latex !== current.attrs.latex) {
        forget();
        dom.dataset.latex = next.attrs.latex as string;
        forget = showEditorFormula(dom, next.attrs.latex as string);
      }
      current = next;
      return true;
    },
    destroy: () => forget(),
    ignoreMutation: () => true,
  };
}
