// A stand-in of the shell's key-value store plug-in for runs outside the program, doing what
// the native one does per call: the message crosses as JSON both ways; `set` changes the
// store in memory; `save` writes the whole store as compact JSON to a temporary file in the
// data folder (mode 0600), syncs it to disk, renames it over settings.json and syncs the
// folder.
import { closeSync, fsyncSync, mkdtempSync, openSync, renameSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface StandIn {
  dir: string;
  file: string;
  calls: Map<string, number>;
  uninstall(): void;
}

export function installStorePluginStandIn(): StandIn {
  const dir = mkdtempSync(join(tmpdir(), 'mentaro-bench-'));
  const file = join(dir, 'settings.json');
  const data = new Map<string, unknown>();
  const calls = new Map<string, number>();
  let temps = 0;

  function save(): void {
    const text = JSON.stringify(Object.fromEntries(data));
    const temp = join(dir, `.settings.json.${(temps += 1)}`);
    const fd = openSync(temp, 'w', 0o600);
    try {
      writeSync(fd, text);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(temp, file);
    const dirFd = openSync(dir, 'r');
    fsyncSync(dirFd);
    closeSync(dirFd);
  }

  function answer(cmd: string, args: Record<string, unknown>): unknown {
    switch (cmd) {
      case 'plugin:store|load':
        return 1;
      case 'plugin:store|get': {
        const key = args.key as string;
        return [data.has(key) ? data.get(key) : null, data.has(key)];
      }
      case 'plugin:store|set':
        data.set(args.key as string, args.value);
        return null;
      case 'plugin:store|save':
        save();
        return null;
      default:
        throw new Error(`Command ${cmd} not found`);
    }
  }

  const handler = {
    async postMessage(message: unknown): Promise<unknown> {
      const { cmd, args } = JSON.parse(JSON.stringify(message)) as {
        cmd: string;
        args: Record<string, unknown>;
      };
      calls.set(cmd, (calls.get(cmd) ?? 0) + 1);
      return JSON.parse(JSON.stringify(answer(cmd, args) ?? null));
    },
  };
  const g = globalThis as Record<string, unknown>;
  g.webkit = { messageHandlers: { mentaro: handler } };
  return { dir, file, calls, uninstall: () => delete g.webkit };
}
