export function BusyLine({ text }: { text: string }) {
  return (
    <p className="kx-busy-line" aria-busy="true" role="status">
      {text}
    </p>
  );
}
