// The one source of the program's identity is config/app.json; the native
// build reads the same file, so the two copies of the version cannot drift.
import { productName, version, identifier, service } from '../../config/app.json';

export const APP_NAME: string = productName;
export const APP_VERSION: string = version;
export const APP_IDENTIFIER: string = identifier;
export const SERVICE_ORIGIN: string = service.origin;
export const SERVICE_DEV_ORIGIN: string = service.devOrigin;
