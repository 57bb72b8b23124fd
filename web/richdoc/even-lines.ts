// Cutting a formula's pieces into lines, on the sheet and in the Word export alike.

/** Line numbers of pieces `widths` wide packed into lines at most `cap` wide. */
export function packed(widths: readonly number[], cap: number): number[] {
  let line = 0;
  let width = 0;
  return widths.map((w, i) => {
    if (i > 0 && width + w > cap) {
      line += 1;
      width = 0;
    }
    width += w;
    return line;
  });
}

/**
 * Line numbers of pieces `widths` wide in lines of about even width, as few as fit `room`:
 * the narrowest lines that keep that many, so that a short last line does not show.
 */
export function evenLines(widths: readonly number[], room: number): number[] {
  const count = packed(widths, room).at(-1)! + 1;
  let [low, high] = [Math.max(...widths), Math.max(room, ...widths)];
  for (let i = 0; i < 24; i++) {
    const cap = (low + high) / 2;
    if (packed(widths, cap).at(-1)! + 1 > count) low = cap;
    else high = cap;
  }
  return packed(widths, high);
}
