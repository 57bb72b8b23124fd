// What a teacher does in the program window, through WebDriver: shared by the window flows
// and the benchmarks that drive the real program.
import type { Session } from './webdriver';

/** Clicks the button whose accessible name or text is `name`, inside `scope` if given. */
export const clickButton = (s: Session, name: string, scope = 'document') =>
  s.execute(
    `const root = ${scope};
     const b = [...root.querySelectorAll('button')].find(
       (b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.scrollIntoView({ block: 'center' });
     b.click();`,
    [name],
  );

/** A script that focuses the editor box found by `box` (a script expression) with the caret at
 * its end, leaving it in `box`. */
export const caretAtEnd = (box: string) =>
  `const box = ${box};
   box.focus();
   const end = document.createRange();
   end.selectNodeContents(box);
   end.collapse(false);
   getSelection().removeAllRanges();
   getSelection().addRange(end);`;

/** Types at the end of the editor box found by `box` (a script expression). */
export async function typeInto(s: Session, box: string, text: string): Promise<void> {
  await s.waitFor(`return !!(${box})`);
  await s.execute(
    `${caretAtEnd(box)}
     document.execCommand('insertText', false, arguments[0]);`,
    [text],
  );
}

/**
 * Waits until every formula on the page is drawn: those the page did not draw as it showed
 * stand as hidden blanks until a later slice draws them, and a text read meanwhile lacks them.
 * A sheet's formulas take seconds on a busy machine, where the page waits for a CPU.
 */
export const formulasDrawn = (s: Session) =>
  s.waitFor(`return !document.querySelector('.kx-math-pending')`, 30_000);
