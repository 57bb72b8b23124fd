// A stand-in for the program's key-value store plug-in, for page benchmarks that cannot reach
// the real program: the same commands, and the same costs on the way. Each message and reply
// crosses as JSON text (the web view hands the native side the message's JSON and parses the
// reply's), the store keeps the values in memory, and `save` writes the whole store as
// compact JSON to a temp file that is synced, renamed over the file, and the folder synced,
// off the page's thread, as src/plugins/store.cpp does.
import { mkdirSync } from 'node:fs';
import { open, readFile, rename, unlink } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import { hasTextId, withEmptied } from '../web/core/storage/stored-lists';

async function writeAtomically(file: string, text: string): Promise<void> {
  const temp = join(dirname(file), `.${basename(file)}.${process.pid}.${Date.now()}`);
  const handle = await open(temp, 'wx', 0o600);
  try {
    await handle.writeFile(text);
    await handle.sync();
  } catch (e) {
    await handle.close();
    await unlink(temp);
    throw e;
  }
  await handle.close();
  await rename(temp, file);
  const dir = await open(dirname(file), 'r');
  try {
    await dir.sync();
  } finally {
    await dir.close();
  }
}

/** Installs the page's message channel backed by a store file in `dir`. */
export function installStorePluginStandIn(dir: string): { file: string; uninstall(): void } {
  mkdirSync(dir, { recursive: true });
  const stores = new Map<number, { file: string; data: Record<string, unknown> }>();
  let nextRid = 1;
  let writes: Promise<void> = Promise.resolve();

  async function handle(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    if (cmd === 'plugin:store|load') {
      const file = join(dir, String(args.path));
      let data: Record<string, unknown>;
      try {
        data = JSON.parse(await readFile(file, 'utf8')) as Record<string, unknown>;
      } catch {
        data = {};
      }
      const rid = nextRid++;
      stores.set(rid, { file, data });
      return rid;
    }
    const store = stores.get(Number(args.rid));
    if (!store) throw new Error('không có kho');
    // One writer: saves of a store never overlap, and each writes the latest data.
    const save = async () => {
      const text = JSON.stringify(store.data);
      const run = writes.then(() => writeAtomically(store.file, text));
      writes = run.catch(() => undefined);
      await run;
    };
    switch (cmd) {
      case 'plugin:store|get': {
        const key = String(args.key);
        const has = Object.hasOwn(store.data, key);
        return [has ? store.data[key] : null, has];
      }
      case 'plugin:store|set':
        store.data[String(args.key)] = args.value;
        return null;
      case 'plugin:store|set_aside':
        return null;
      case 'plugin:store|list_view':
      case 'plugin:store|list_find': {
        const key = String(args.key);
        if (!Object.hasOwn(store.data, key)) return { absent: true };
        const value = store.data[key];
        if (!Array.isArray(value)) return { notList: true };
        return cmd === 'plugin:store|list_view'
          ? { list: value.map((e) => withEmptied(e, args.omit as string[])) }
          : { list: value.filter((e) => hasTextId(e, String(args.id))) };
      }
      case 'plugin:store|list_put': {
        const key = String(args.key);
        const value = Object.hasOwn(store.data, key) ? store.data[key] : [];
        if (!Array.isArray(value)) return false;
        const entry = args.entry as { id: string };
        store.data[key] = [entry, ...value.filter((e) => !hasTextId(e, entry.id))];
        if (args.save === true) await save();
        return true;
      }
      case 'plugin:store|save':
        await save();
        return null;
      default:
        throw new Error(`Command ${cmd} not found`);
    }
  }

  const channel = {
    async postMessage(message: string): Promise<unknown> {
      const { cmd, args } = JSON.parse(message) as {
        cmd: string;
        args: Record<string, unknown>;
      };
      const reply = await handle(cmd, args);
      return JSON.parse(JSON.stringify(reply ?? null)) as unknown;
    },
  };
  const g = globalThis as Record<string, unknown>;
  g.webkit = { messageHandlers: { mentaro: channel } };
  return {
    file: join(dir, 'settings.json'),
    uninstall: () => {
      delete g.webkit;
    },
  };
}
