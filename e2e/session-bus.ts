// A session bus of a flow's own, on which programs of one data folder find each other, and a
// connection on it that asks for a program's bus name as another start would.
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const HOLDER = fileURLToPath(new URL('../build/tests/bus_name_holder', import.meta.url));

export interface SessionBus {
  address: string;
  stop(): void;
}

function startBus(args: string[]): Promise<SessionBus> {
  const bus = spawn('dbus-daemon', [...args, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return new Promise<SessionBus>((resolve, reject) => {
    let out = '';
    bus.stdout!.on('data', (d: Buffer) => {
      out += d.toString();
      if (out.includes('\n'))
        resolve({ address: out.split('\n')[0].trim(), stop: () => bus.kill() });
    });
    bus.once('exit', () => reject(new Error('dbus-daemon ended')));
  });
}

export function startSessionBus(): Promise<SessionBus> {
  return startBus(['--session']);
}

/**
 * An accessibility bus of a flow's own, as the desktop gives one to screen readers: programs
 * started with AT_SPI_BUS_ADDRESS set to its address put their accessibility trees on it.
 */
export async function startAccessibilityBus(): Promise<SessionBus> {
  const bus = await startBus(['--config-file=/usr/share/defaults/at-spi2/accessibility.conf']);
  // Started by the bus it would wait for a desktop session; here it is started on its own.
  const registry = spawn('/usr/libexec/at-spi2-registryd', [], {
    env: { ...process.env, AT_SPI_BUS_ADDRESS: bus.address },
    stdio: 'ignore',
  });
  return {
    address: bus.address,
    stop: () => {
      registry.kill();
      bus.stop();
    },
  };
}

/**
 * The bus name the program registers for the data folder `dataDir` when that is not the
 * usual one: the identifier and a 64-bit FNV-1a digest of the folder.
 */
export function instanceName(dataDir: string): string {
  let h = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(dataDir)) {
    h = ((h ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return `vn.norvane.mentaro.d${h.toString(16).padStart(16, '0')}`;
}

/** D-Bus answers to RequestName. */
export const PRIMARY_OWNER = 1;
export const IN_QUEUE = 2;

export interface NameHolder {
  readonly pid: number;
  /** Sends a command (see tests/bus_name_holder.cpp) and gives its answer line. */
  ask(command: string): Promise<string>;
  /** Waits for a line the holder has written and no wait has taken yet, or writes next. */
  line(match: (line: string) => boolean, timeoutMs?: number): Promise<string>;
  stop(): void;
}

export async function holdName(address: string, name: string): Promise<NameHolder> {
  const child: ChildProcess = spawn(HOLDER, [name], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines: string[] = []; // not yet taken by a wait
  const written: string[] = [];
  const waiters = new Set<() => void>();
  let rest = '';
  child.stdout!.on('data', (d: Buffer) => {
    rest += d.toString();
    const parts = rest.split('\n');
    rest = parts.pop()!;
    lines.push(...parts);
    written.push(...parts);
    for (const w of waiters) w();
  });
  child.once('exit', () => {
    for (const w of waiters) w();
  });

  const line = (match: (line: string) => boolean, timeoutMs = 20_000) =>
    new Promise<string>((resolve, reject) => {
      const look = () => {
        const at = lines.findIndex(match);
        if (at >= 0) {
          finish();
          resolve(lines.splice(at, 1)[0]);
        } else if (child.exitCode !== null) {
          finish();
          reject(new Error(`the name holder ended; it wrote: ${written.join(' | ')}`));
        }
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error(`no such line from the name holder; it wrote: ${written.join(' | ')}`));
      }, timeoutMs);
      const finish = () => {
        clearTimeout(timer);
        waiters.delete(look);
      };
      waiters.add(look);
      look();
    });

  await line((l) => l === 'ready');
  return {
    pid: child.pid!,
    async ask(command) {
      const word = command.split(' ')[0];
      child.stdin!.write(command + '\n');
      return line((l) => l.startsWith(word + ' ') || l === word);
    },
    line,
    stop: () => {
      child.stdin!.end();
      child.kill();
    },
  };
}
