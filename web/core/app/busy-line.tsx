/**
 * A line that says the screen is on its way. `revealLate`: unseen for a moment first, so that
 * a wait that ends at once paints the finished screen instead of this line for one frame.
 */
export function BusyLine({ text, revealLate = false }: { text: string; revealLate?: boolean }) {
  return (
    <p
      className={revealLate ? 'kx-busy-line kx-reveal-late' : 'kx-busy-line'}
      aria-busy="true"
      role="status"
    >
      {text}
    </p>
  );
}
