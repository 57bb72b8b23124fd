// Native runtime: the settings file of the shell's store. Every `set` saves the whole file
// before it completes, so nothing written is lost to a crash; nothing is cached here.
import type { StorageAdapter } from './storage-adapter';
import {
  storeGet,
  storeListFind,
  storeListPut,
  storeListView,
  storeLoad,
  storeSave,
  storeSet,
  storeSetAside,
} from './store-plugin';

export async function createStoreFileAdapter(fileName = 'settings.json'): Promise<StorageAdapter> {
  const rid = await storeLoad(fileName);
  const setAside = (await storeSetAside(rid)) ?? undefined;
  return {
    setAside,
    async get(key) {
      const [value, exists] = await storeGet(rid, key);
      return exists ? value : undefined;
    },
    async set(key, value) {
      await storeSet(rid, key, value);
      await storeSave(rid);
    },
    flush: () => storeSave(rid),
    // The store works on the stored list itself: a draft list is never moved whole to show
    // the history or to save one draft.
    lists: {
      view: (key, omit) => storeListView(rid, key, omit),
      find: (key, id) => storeListFind(rid, key, id),
      // Put and written in one step of the store: the draft reaches the disk without
      // waiting for the page to hear of the put between two commands.
      put: (key, entry) => storeListPut(rid, key, entry, true),
    },
  };
}
