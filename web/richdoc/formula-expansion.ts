// KaTeX bounds a formula's macros by how many expansions they make (`maxExpand`), not by what
// each expansion pastes: a macro that repeats its argument 31 times, applied three deep to a
// long argument, pastes fifty million tokens in a handful of expansions, which took minutes and
// gigabytes to parse, and a single paste of a few hundred thousand overflows the stack. So every
// expansion is counted here, as it happens, by the tokens it pastes, and a formula is refused as
// soon as its expansions together paste more than a bound, before the paste is made.
import katex from 'katex';

/**
 * Tokens the expansions of one formula may paste, all together. KaTeX's own macros paste up
 * to about 90 tokens each (\iff, \bmod, \LaTeX), which within the length and expansion caps
 * comes to under 30,000 however they are written; parsing this many takes some milliseconds.
 */
export const MAX_EXPANDED_TOKENS = 40_000;

const TOO_LARGE = 'FormulaTooLargeError';

/** Raised from inside KaTeX when a formula's expansion outgrows the bounds. */
export class FormulaTooLargeError extends Error {
  override name = TOO_LARGE;
}

/**
 * Whether KaTeX failed because a formula is too large rather than not written right: its
 * expansion outgrew the bounds, or it nested deeper than the stack allows.
 */
export function isTooLargeError(error: unknown): boolean {
  // By name: KaTeX is shared by modules a test runner may load more than once.
  return error instanceof RangeError || (error instanceof Error && error.name === TOO_LARGE);
}

// KaTeX's macro expander, as far as it is used here; its typings leave it out.
interface Token {
  text: string;
}
interface Expansion {
  tokens: Token[];
  numArgs: number;
  unexpandable?: boolean;
}
interface MacroExpander {
  settings: { maxExpand?: number };
  expansionCount: number;
  _getExpansion(name: string): Expansion | null | undefined;
  consumeArgs(numArgs: number, delimiters?: string[][]): Token[][];
  countExpansion(amount: number): void;
}

/** Tokens an expansion pastes: its body with each placeholder replaced by its argument. */
function pastedLength(expansion: Expansion, args: readonly Token[][]): number {
  const tokens = expansion.tokens; // in reverse order, as KaTeX keeps them
  let length = tokens.length;
  if (!expansion.numArgs) return length;
  // The same walk as KaTeX's own paste: "##" stands for "#", "#n" for argument n.
  for (let i = tokens.length - 1; i >= 0; --i) {
    if (tokens[i].text !== '#') continue;
    const next = tokens[--i];
    if (next === undefined) break;
    if (next.text === '#') length -= 1;
    else length += (args[Number(next.text) - 1]?.length ?? 2) - 2;
  }
  return length;
}

const BOUNDED = Symbol.for('tavira.formulaExpansionBounded');

function boundExpansion(expanders: MacroExpander): void {
  const getExpansion = expanders._getExpansion;
  const consumeArgs = expanders.consumeArgs;
  const countExpansion = expanders.countExpansion;
  const pasted = new WeakMap<MacroExpander, number>();
  // The expansion whose arguments the expander reads next: it reads them right after it has
  // looked the macro up, and pastes them right after reading them.
  const pending = new WeakMap<MacroExpander, Expansion>();

  expanders._getExpansion = function (this: MacroExpander, name) {
    const expansion = getExpansion.call(this, name);
    if (expansion && !expansion.unexpandable) pending.set(this, expansion);
    return expansion;
  };
  expanders.consumeArgs = function (this: MacroExpander, numArgs, delimiters) {
    const args = consumeArgs.call(this, numArgs, delimiters);
    const expansion = pending.get(this);
    if (expansion !== undefined) {
      pending.delete(this);
      const total = (pasted.get(this) ?? 0) + pastedLength(expansion, args);
      if (total > MAX_EXPANDED_TOKENS) {
        throw new FormulaTooLargeError(`expansions paste over ${MAX_EXPANDED_TOKENS} tokens`);
      }
      pasted.set(this, total);
    }
    return args;
  };
  // Past the expansion cap a formula is too large too (a chain of macros, one that calls
  // itself), not written wrong: KaTeX would report it as a parse error.
  expanders.countExpansion = function (this: MacroExpander, amount) {
    if (this.expansionCount + amount > (this.settings.maxExpand ?? Infinity)) {
      throw new FormulaTooLargeError('too many expansions');
    }
    countExpansion.call(this, amount);
  };
}

// The expander's class is not exported: a macro given as a function is called with the
// expander itself, which leads to it.
function installBound(): void {
  let expanders: MacroExpander | undefined; // what every expander inherits
  const parse = (katex as unknown as { __parse(latex: string, options: object): unknown }).__parse;
  parse('\\expander', {
    macros: {
      '\\expander': (found: MacroExpander) => {
        expanders = Object.getPrototypeOf(found) as MacroExpander;
        return '';
      },
    },
  });
  if (!expanders || BOUNDED in expanders) return;
  boundExpansion(expanders);
  Object.defineProperty(expanders, BOUNDED, { value: true });
}

installBound();
