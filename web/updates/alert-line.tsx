/** The failure line of the banner and the blocking screen; nothing when there is none. */
export function AlertLine({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className="kx-update-alert" role="alert">
      {text}
    </p>
  );
}
