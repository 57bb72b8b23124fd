// Everything boot takes from the shell, as one module: the native runtime fetches it once,
// as boot begins, rather than module after module between its steps. The browser runtime
// never loads it.
export { createStoreFileAdapter } from '../storage/store-file-adapter';
export { createNativeWindowControl } from '../window-control-native';
export { createNativeUpdaterPort } from '../../updates/native-port';
export { invoke, listen } from './bridge';
