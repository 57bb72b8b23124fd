// The interface's own faces of the first screens, asked for as the page's script starts and
// awaited before the first render. Text laid out before its face has arrived is laid out in the fallback
// families of the stack, and the engine matches each of those, for every weight, against the
// system's fonts: on Linux that matching cost the first screen about 80 ms.
// The faces come with the program, so the wait is short; the cap keeps a face (or a style
// sheet) that never arrives from holding the start.

/** The part of the document's FontFaceSet used here. */
export interface FontLoader {
  load(font: string, text?: string): Promise<unknown[]>;
}

/**
 * The faces the first screens lay out (the sign-in screen, the shell with the history page):
 * every weight of the interface font and the monospace font's semibold (the brand's badge).
 * The monospace's other weights appear only on later pages, which load them as they lay them
 * out. The text touches both the Latin and the Vietnamese subset.
 */
export const INTERFACE_FACES = [
  '400 16px "Be Vietnam Pro"',
  '500 16px "Be Vietnam Pro"',
  '600 16px "Be Vietnam Pro"',
  '700 16px "Be Vietnam Pro"',
  '600 16px "IBM Plex Mono"',
] as const;
export const SUBSET_SAMPLE = 'Aa Ăă Ệệ';
export const FONT_WAIT_CAP_MS = 400;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Loads every face at once. The promise settles when all have loaded or failed, or when the
 * cap (counted from the call) has passed, whichever comes first; it never rejects (a face that
 * failed is drawn in the fallback, as the stack says).
 *
 * The page's script may start before its style sheet is in, and until the engine has taken
 * in the sheet's faces the font set finds none to load: it is asked again at the next frame.
 */
export function loadInterfaceFonts(
  fonts: FontLoader | undefined = globalThis.document?.fonts,
  waitForFrame: () => Promise<void> = nextFrame,
  capMs = FONT_WAIT_CAP_MS,
): Promise<void> {
  if (!fonts) return Promise.resolve();
  let capped = false;
  const loadAll = async () => {
    while (!capped) {
      const found = await Promise.all(
        INTERFACE_FACES.map((face) => fonts.load(face, SUBSET_SAMPLE).catch(() => null)),
      );
      // A load that failed did find its face (it is drawn in the fallback); only finding
      // none at all means the sheet's faces are not taken in yet.
      if (found.some((faces) => faces === null || faces.length > 0)) return;
      await waitForFrame();
    }
  };
  return new Promise<void>((resolve) => {
    const timer = setTimeout(() => {
      capped = true;
      resolve();
    }, capMs);
    void loadAll().then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
