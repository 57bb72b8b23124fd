// The shell's key-value store plug-in, spoken to over the native command channel.
import { invoke } from '../native/bridge';

export type StoreRid = number;

export function storeLoad(path: string): Promise<StoreRid> {
  return invoke<StoreRid>('plugin:store|load', {
    path,
    options: { autoSave: false, defaults: {} },
  });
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
