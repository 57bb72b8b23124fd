// The shell's key-value store plug-in, spoken to over the native command channel.
import { invoke } from '../native/bridge';
import type { ListRead, SettingsSetAside } from './storage-adapter';

export type StoreRid = number;

export function storeLoad(path: string): Promise<StoreRid> {
  return invoke<StoreRid>('plugin:store|load', {
    path,
    options: { autoSave: false, defaults: {} },
  });
}

/** What opening lost of the settings file and where its bytes lie; null when nothing. */
export async function storeSetAside(rid: StoreRid): Promise<SettingsSetAside | null> {
  const answer = await invoke<unknown>('plugin:store|set_aside', { rid });
  if (answer === null) return null;
  const a = (typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  if (typeof a.path === 'string') {
    if (a.kind === 'unreadable') return { kind: 'unreadable', path: a.path };
    if (a.kind === 'mended' && Number.isSafeInteger(a.replaced) && (a.replaced as number) > 0) {
      return { kind: 'mended', path: a.path, replaced: a.replaced as number };
    }
  }
  throw new Error('kho cài đặt trả lời sai dạng');
}

/** The stored value and whether the key exists at all. */
export async function storeGet(rid: StoreRid, key: string): Promise<[unknown, boolean]> {
  const answer = await invoke<unknown>('plugin:store|get', { rid, key });
  if (!Array.isArray(answer) || answer.length !== 2 || typeof answer[1] !== 'boolean') {
    throw new Error('kho cài đặt trả lời sai dạng');
  }
  return [answer[0], answer[1]];
}

/** `value` is JSON data (the storage contract), so it is written without a per-value check. */
export async function storeSet(rid: StoreRid, key: string, value: unknown): Promise<void> {
  await invoke('plugin:store|set', { rid, key, value }, { plainData: true });
}

export async function storeSave(rid: StoreRid): Promise<void> {
  await invoke('plugin:store|save', { rid });
}

function listRead(answer: unknown): ListRead {
  if (typeof answer === 'object' && answer !== null) {
    const a = answer as { absent?: unknown; notList?: unknown; list?: unknown };
    if (a.absent === true) return { state: 'absent' };
    if (a.notList === true) return { state: 'not-list' };
    if (Array.isArray(a.list)) return { state: 'list', entries: a.list };
  }
  throw new Error('kho cài đặt trả lời sai dạng');
}

export async function storeListView(
  rid: StoreRid,
  key: string,
  omit: readonly string[],
): Promise<ListRead> {
  return listRead(await invoke<unknown>('plugin:store|list_view', { rid, key, omit }));
}

export async function storeListFind(rid: StoreRid, key: string, id: string): Promise<ListRead> {
  return listRead(await invoke<unknown>('plugin:store|list_find', { rid, key, id }));
}

/**
 * False when the stored value is not a list (nothing changed); the file is not written.
 * With `save`, a put that changed the list is written to the file before it answers.
 */
export async function storeListPut(
  rid: StoreRid,
  key: string,
  entry: unknown,
  save = false,
): Promise<boolean> {
  const answer = await invoke<unknown>(
    'plugin:store|list_put',
    { rid, key, entry, save },
    { plainData: true },
  );
  if (typeof answer !== 'boolean') throw new Error('kho cài đặt trả lời sai dạng');
  return answer;
}
