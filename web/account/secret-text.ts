// Failure texts that may end up in a log line: a secret the failing call was given must not
// travel along inside them.
export function withoutSecrets(text: string, ...secrets: Array<string | undefined>): string {
  let out = text;
  for (const secret of secrets) {
    if (secret) out = out.split(secret).join('***');
  }
  return out;
}
