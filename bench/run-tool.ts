// Runs a tool of the benchmarks without holding up this process's timers (the samplers run on
// them); shared by the benchmarks of the real program.
import { spawn } from 'node:child_process';

/** Runs `tool` with `args`; gives its output, or fails with it when the tool fails. */
export function run(tool: string, args: string[]): Promise<string> {
  return new Promise((resolve, reject) => {
    const child = spawn(tool, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('close', (code) =>
      code === 0 ? resolve(out) : reject(new Error(`${tool} ${code}: ${out} ${err}`)),
    );
  });
}
