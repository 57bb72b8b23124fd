// See bench/restart-race.sh. The program's restart fails again and again (its file is gone)
// while six loops start the program on the same data folder; every start must hand over to
// the running program, and that program must own its bus name at the end.
import { expect, test } from 'vitest';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { holdName, instanceName, startSessionBus } from '../e2e/session-bus';
import { startProgram, TEST_PROGRAM, type Session } from '../e2e/webdriver';

const SECONDS = Number(process.env.SECONDS_RACED ?? 60);
const LOOPS = Number(process.env.LOOPS ?? 6);

/** A command sent straight to the shell, as the page's bridge sends it. */
const restart = (s: Session) =>
  s.executeAsync<boolean>(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.mentaro
       .postMessage({ cmd: 'plugin:process|restart', args: {} })
       .then(() => done(true), () => done(false));`,
  );

interface Start {
  status: number | null;
  refused: boolean;
  ms: number;
}

function startOnce(env: Record<string, string>): Promise<Start> {
  const t0 = performance.now();
  const child = spawn(TEST_PROGRAM, [], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (d: Buffer) => (stderr += d.toString()));
  return new Promise((resolve) =>
    child.once('exit', (status) =>
      resolve({
        status,
        refused: stderr.includes('đang chạy với thư mục dữ liệu'),
        ms: performance.now() - t0,
      }),
    ),
  );
}

test('starts racing failed restarts all hand over to the running program', async () => {
  const work = mkdtempSync(join(tmpdir(), 'mentaro-restart-race-'));
  const home = join(work, 'home');
  const program = join(work, 'mentaro');
  mkdirSync(home);
  copyFileSync(TEST_PROGRAM, program);
  chmodSync(program, 0o755);
  const bus = await startSessionBus();
  const env = {
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    XDG_DATA_HOME: home,
    XDG_CONFIG_HOME: home,
    XDG_CACHE_HOME: home,
  };
  const s = await startProgram({ binary: program, env });
  try {
    await s.waitFor(`return document.readyState === 'complete' && !!window.webkit`, 60_000);
    const pid = s.programPid();
    const holder = await holdName(bus.address, instanceName(join(home, 'vn.norvane.mentaro')));
    rmSync(program);

    let racing = true;
    const starts: Start[] = [];
    const loops = Array.from({ length: LOOPS }, async () => {
      while (racing) starts.push(await startOnce(env));
    });
    let restarts = 0;
    for (const end = Date.now() + SECONDS * 1000; Date.now() < end; restarts++) {
      expect(await restart(s)).toBe(false);
    }
    racing = false;
    await Promise.all(loops);
    const owners = await holder.ask('owners');
    const later = await startOnce(env);
    holder.stop();

    const count = (p: (x: Start) => boolean) => starts.filter(p).length;
    const times = starts.map((x) => x.ms).sort((a, b) => a - b);
    console.log(
      [
        `failed restarts: ${restarts}`,
        `starts: ${starts.length}, handed over (0): ${count((x) => x.status === 0)}, ` +
          `refused: ${count((x) => x.refused)}, other endings: ` +
          count((x) => x.status !== 0 && !x.refused),
        `start to end, median ${Math.round(times[times.length >> 1] ?? 0)} ms, ` +
          `slowest ${Math.round(times.at(-1) ?? 0)} ms`,
        `name owner afterwards: ${owners === `owners ${pid}` ? 'the program' : owners}`,
        `a later start: ${later.status === 0 ? 'handed over' : `status ${later.status}`}`,
      ].join('\n'),
    );
    expect(count((x) => x.status !== 0)).toBe(0);
    expect(owners).toBe(`owners ${pid}`);
    expect(later.status).toBe(0);
  } finally {
    await s.close();
    bus.stop();
    rmSync(work, { recursive: true, force: true, maxRetries: 10 });
  }
});
