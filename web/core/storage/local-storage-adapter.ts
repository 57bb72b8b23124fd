// Browser runtime: one local-storage item per key, holding the value's JSON text.
import type { StorageAdapter } from './storage-adapter';

export function createLocalStorageAdapter(prefix = 'mentaro:'): StorageAdapter {
  return {
    async get(key) {
      const text = localStorage.getItem(prefix + key);
      // An item that is not JSON fails the read rather than passing as absent.
      return text === null ? undefined : JSON.parse(text);
    },
    async set(key, value) {
      const text = JSON.stringify(value);
      if (text === undefined) throw new Error(`giá trị của "${key}" không ghi được dưới dạng JSON`);
      localStorage.setItem(prefix + key, text);
    },
    async flush() {},
  };
}
