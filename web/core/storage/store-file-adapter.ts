// Native runtime: the settings file of the shell's store. Every `set` saves the whole file
// before it completes, so nothing written is lost to a crash; nothing is cached here.
import type { StorageAdapter } from './storage-adapter';
import { storeGet, storeLoad, storeSave, storeSet } from './store-plugin';

export async function createStoreFileAdapter(fileName = 'settings.json'): Promise<StorageAdapter> {
  const rid = await storeLoad(fileName);
  return {
    async get(key) {
      const [value, exists] = await storeGet(rid, key);
      return exists ? value : undefined;
    },
    async set(key, value) {
      await storeSet(rid, key, value);
      await storeSave(rid);
    },
    flush: () => storeSave(rid),
    // One program per data folder: nothing else writes this file while it runs.
    singleWriter: true,
  };
}
