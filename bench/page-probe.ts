// Page-side script shared by the benchmarks' probes, for a probe object `p` with `running`,
// `longest` and `marks`: a chain of zero-delay timers whose longest gap is the page thread's
// longest task while the probe runs, its gaps of 50 ms or more (`p.gaps`: [start on the wall
// clock, length]), and `p.start()`, which clears the marks and starts it.
export const TIMER_CHAIN = `
  let last = 0;
  const tick = () => {
    if (!p.running) return;
    const now = performance.now();
    p.longest = Math.max(p.longest, now - last);
    if (now - last >= 50) p.gaps.push([performance.timeOrigin + last, now - last]);
    last = now;
    setTimeout(tick, 0);
  };
  p.start = () => {
    p.running = true;
    p.longest = 0;
    p.gaps = [];
    p.marks = {};
    last = performance.now();
    setTimeout(tick, 0);
  };
`;
