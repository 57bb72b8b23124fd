// What the update flows need, made at test time: a certificate authority and a server
// certificate for 127.0.0.1 (openssl), and a minisign key pair that signs test programs.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export interface TestCertificates {
  /** The authority's certificate, which the test build of the program is told to trust. */
  caFile: string;
  /** For the HTTPS server. */
  key: Buffer;
  cert: Buffer;
}

const run = (cmd: string, args: string[], cwd: string) =>
  execFileSync(cmd, args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });

export function makeCertificates(dir: string): TestCertificates {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run(
    'openssl',
    [
      'req',
      '-x509',
      ...ec,
      '-keyout',
      'ca.key',
      '-out',
      'ca.pem',
      '-days',
      '2',
      '-subj',
      '/CN=Mentaro test CA',
      '-addext',
      'basicConstraints=critical,CA:TRUE',
      '-addext',
      'keyUsage=critical,keyCertSign,cRLSign',
    ],
    dir,
  );
  run(
    'openssl',
    ['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'],
    dir,
  );
  writeFileSync(
    join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n',
  );
  run(
    'openssl',
    [
      'x509',
      '-req',
      '-in',
      'server.csr',
      '-CA',
      'ca.pem',
      '-CAkey',
      'ca.key',
      '-CAcreateserial',
      '-out',
      'server.pem',
      '-days',
      '2',
      '-extfile',
      'server.ext',
    ],
    dir,
  );
  return {
    caFile: join(dir, 'ca.pem'),
    key: readFileSync(join(dir, 'server.key')),
    cert: readFileSync(join(dir, 'server.pem')),
  };
}

/** What a signature is made for: its trusted comment names the version and the file. */
export interface SignedFor {
  version: string;
  file: string;
}

/** The file name under which the fake service offers the Linux program of `version`. */
export const linuxArtifact = (version: string) => `tavira-ai_${version}_linux-x86_64`;

export interface SigningKey {
  /** The configuration's form: base64 of the public key file. */
  pubkey: string;
  /**
   * The feed's form: base64 of the signature file of `bytes`, signed as a release is, with
   * the version and file in the trusted comment.
   */
  sign(bytes: Uint8Array, signedFor: SignedFor, options?: { legacy?: boolean }): string;
}

export function makeSigningKey(dir: string): SigningKey {
  run('minisign', ['-G', '-W', '-p', 'k.pub', '-s', 'k.sec'], dir);
  let n = 0;
  return {
    pubkey: readFileSync(join(dir, 'k.pub')).toString('base64'),
    sign(bytes, signedFor, options = {}) {
      const file = `signed-${++n}`;
      writeFileSync(join(dir, file), bytes);
      const comment = `version:${signedFor.version}\tfile:${signedFor.file}`;
      run(
        'minisign',
        ['-S', ...(options.legacy ? ['-l'] : []), '-s', 'k.sec', '-m', file, '-t', comment],
        dir,
      );
      return readFileSync(join(dir, `${file}.minisig`)).toString('base64');
    },
  };
}
