// Versions as the service writes them: three groups of digits; anything after them (a
// pre-release tag, build data) is not read.

type Triple = readonly [number, number, number];

function parse(text: string): Triple | null {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(text.trim());
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/**
 * Whether `a` is older than `b`. An unreadable `a` counts as older than any readable `b`,
 * so a program that cannot name its own version still meets the service's minimum.
 */
export function isOlder(a: string, b: string): boolean {
  const pa = parse(a);
  const pb = parse(b);
  if (pa === null) return pb !== null;
  if (pb === null) return false;
  for (let i = 0; i < 3; i += 1) {
    if (pa[i] !== pb[i]) return pa[i] < pb[i];
  }
  return false;
}
