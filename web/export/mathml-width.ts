// About how wide LibreOffice sets a formula, in ems of the document's font, read from its
// MathML; measured on its PDF pages, and a little on the wide side. (Word breaks a long inline
// equation at its operators by itself; LibreOffice sets an equation as one box.)

/** Scripts are set this much smaller than their base; a fraction's parts at full size. */
const SCRIPT = 0.7;
const LETTER_EM = 0.56;
const CAPITAL_EM = 0.78;
const DIGIT_EM = 0.5;
const TEXT_EM = 0.45;
const SPACE_EM = 0.28;
const NAME_EM = 0.45;
/** Relations: set apart from what stands beside them, and where a long formula may break. */
export const RELATIONS = new Set([...'=≠<>≤≥⩽⩾≈≃≅≡∼∝⇔⇒⇐⟺⟹⟸→←↔↦⇌⇄∈∉∋⊂⊃⊆⊇⊄∥⊥']);
const BINARY = new Set([...'+−-±∓×÷⋅·∗∘∪∩∖⊕⊗∧∨']);
const PUNCTUATION = new Set([...',;:']);
/** What a table's column takes beside its widest cell. */
export const COLUMN_GAP_EM = 0.8;

const INVISIBLE = /[\u2061-\u2064]/gu;
const SPACES = /[\s\u00a0\u2000-\u200b]/gu;

/** About how wide a text is set, in ems. */
export function textWidth(text: string, glyph = TEXT_EM): number {
  const spaces = text.match(SPACES)?.length ?? 0;
  return ([...text].length - spaces) * glyph + spaces * SPACE_EM;
}

function operatorWidth(text: string): number {
  const t = text.trim();
  if (RELATIONS.has(t)) return 0.8;
  if (BINARY.has(t)) return 0.65;
  if (PUNCTUATION.has(t)) return 0.35;
  return textWidth(t, LETTER_EM);
}

function lengthEms(length: string | null): number {
  const m = /^\s*(-?[\d.]+)\s*(em|ex|pt|px|mu)?\s*$/u.exec(length ?? '');
  if (!m) return 0;
  const per: Record<string, number> = { em: 1, ex: 0.43, pt: 0.1, px: 0.0625, mu: 1 / 18 };
  return Math.max(0, Number(m[1]) * (per[m[2] ?? 'em'] ?? 0)) || 0;
}

const sum = (els: readonly Element[]) => els.reduce((w, el) => w + widthOf(el), 0);
const most = (els: readonly Element[]) => Math.max(0, ...els.map(widthOf));

/** Width of one MathML element, in ems of the font it is set in. */
function widthOf(el: Element): number {
  const kids = Array.from(el.children);
  const text = () => (el.textContent ?? '').replace(INVISIBLE, '');
  switch (el.localName) {
    case 'annotation':
      return 0;
    case 'semantics':
      return kids[0] ? widthOf(kids[0]) : 0;
    case 'mi': {
      const t = [...text()];
      if (t.length > 1) return t.length * NAME_EM + 0.2;
      return t[0] !== undefined && t[0] !== t[0].toLowerCase() ? CAPITAL_EM : LETTER_EM;
    }
    case 'mn':
      return textWidth(text(), DIGIT_EM);
    case 'mtext':
    case 'ms':
      return kids.length > 0 ? sum(kids) : textWidth(text());
    case 'mo':
      return kids.length > 0 ? sum(kids) : operatorWidth(text());
    case 'mspace':
      return lengthEms(el.getAttribute('width'));
    case 'mfrac':
      return most(kids) + 0.25;
    case 'msqrt':
      return sum(kids) + 0.9;
    case 'mroot':
      return (kids[0] ? widthOf(kids[0]) : 0) + 0.9 + (kids[1] ? widthOf(kids[1]) * SCRIPT : 0);
    case 'msub':
    case 'msup':
    case 'msubsup':
      return (kids[0] ? widthOf(kids[0]) : 0) + most(kids.slice(1)) * SCRIPT + 0.05;
    case 'munder':
    case 'mover':
    case 'munderover':
      return Math.max(kids[0] ? widthOf(kids[0]) : 0, most(kids.slice(1)) * SCRIPT);
    case 'mtable': {
      const rows = kids.map((tr) => Array.from(tr.children).map(widthOf));
      const columns = Math.max(0, ...rows.map((r) => r.length));
      let width = 0;
      for (let i = 0; i < columns; i++)
        width += Math.max(...rows.map((r) => r[i] ?? 0)) + COLUMN_GAP_EM;
      return width;
    }
    default:
      return sum(kids);
  }
}

/** About how wide a formula (its `math` element, or any part of it) is set, in ems. */
export function mathmlWidth(el: Element): number {
  return widthOf(el);
}
