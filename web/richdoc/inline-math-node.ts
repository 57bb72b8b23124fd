import { InputRule, mergeAttributes, Node } from '@tiptap/react';
import type { KatexOptions } from 'katex';
import { drawWithinLimits, FORMULA_LIMITS, mathErrorTitle } from './formula-limits';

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

/** Draws one formula into its node view; what must not be drawn shows as marked source. */
export function drawEditorFormula(dom: HTMLElement, latex: string): void {
  const html = drawWithinLimits(latex, EDITOR_OPTIONS);
  if (html === null) {
    dom.textContent = latex;
    dom.dataset.mathError = '';
    dom.title = mathErrorTitle(latex);
  } else {
    dom.innerHTML = html;
    delete dom.dataset.mathError;
    dom.removeAttribute('title');
  }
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

  renderHTML({ HTMLAttributes }) {
    return ['span', mergeAttributes({ 'data-type': 'inline-math' }, HTMLAttributes)];
  },

  renderText({ node }) {
    return node.attrs.latex as string;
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

  addNodeView() {
    return ({ node, editor, getPos }) => {
      let current = node;
      const dom = document.createElement('span');
      dom.className = 'kx-editor-math';
      dom.contentEditable = 'false';
      dom.dataset.type = 'inline-math';
      drawEditorFormula(dom, current.attrs.latex as string);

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
          if (next.attrs.latex !== current.attrs.latex)
            drawEditorFormula(dom, next.attrs.latex as string);
          current = next;
          return true;
        },
        ignoreMutation: () => true,
      };
    };
  },
});
