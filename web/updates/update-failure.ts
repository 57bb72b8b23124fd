// Why an install attempt failed. The updater plug-in heads the text of every failed download
// or install with one of these codes ("UPDATE_DISK_FULL: không ghi được …"); the page chooses
// its sentence by the code alone, never by the words after it.

export type UpdateFailureCode =
  | 'UPDATE_NOT_FOUND'
  | 'UPDATE_SIGNATURE_INVALID'
  | 'UPDATE_DOWNLOAD_FAILED'
  | 'UPDATE_NO_PERMISSION'
  | 'UPDATE_DISK_FULL'
  | 'UPDATE_INSTALL_FAILED'
  | 'UPDATE_RELAUNCH_FAILED';

/** The codes the plug-in may send; a relaunch failure is known by its step instead. */
const PLUGIN_CODES: ReadonlySet<string> = new Set<UpdateFailureCode>([
  'UPDATE_NOT_FOUND',
  'UPDATE_SIGNATURE_INVALID',
  'UPDATE_DOWNLOAD_FAILED',
  'UPDATE_NO_PERMISSION',
  'UPDATE_DISK_FULL',
  'UPDATE_INSTALL_FAILED',
]);

export class UpdateFailure extends Error {
  constructor(
    readonly code: UpdateFailureCode,
    message: string,
  ) {
    super(message);
    this.name = 'UpdateFailure';
  }
}

/** A plug-in failure by the code at the head of its text, or `fallback` when it has none. */
export function pluginFailure(failure: unknown, fallback: UpdateFailureCode): UpdateFailure {
  if (failure instanceof UpdateFailure) return failure;
  const text =
    typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  const head = /^([A-Z_]+): /.exec(text)?.[1];
  const code =
    head !== undefined && PLUGIN_CODES.has(head) ? (head as UpdateFailureCode) : fallback;
  return new UpdateFailure(code, text || String(failure));
}
