// Turns the built page (dist/) into the program's asset table: one Brotli blob linked
// in with .incbin, and a sorted index of paths, sizes and script hashes.
// Usage: node tools/embed-assets.mjs <dist> <dist.meta.json> <config/app.json> <out-dir>
// Fails (exit 1) when the page build and the table would disagree.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { cxxString } from './cxx-literal.mjs';

const [distArg, metaArg, configArg, outArg] = process.argv.slice(2);
if (!outArg) {
  console.error('usage: embed-assets <dist> <meta.json> <app.json> <out-dir>');
  process.exit(2);
}
const dist = resolve(distArg);
const out = resolve(outArg);

function fail(message) {
  console.error(`embed-assets: ${message}`);
  process.exit(1);
}

const config = JSON.parse(readFileSync(configArg, 'utf8'));
let meta;
try {
  meta = JSON.parse(readFileSync(metaArg, 'utf8'));
} catch {
  fail(`no page build record at ${metaArg}; build the page first`);
}
if (meta.version !== config.version) {
  fail(`the page was built as version ${meta.version} but the program is ${config.version}`);
}

const NAME = /^[^/]+-[A-Za-z0-9_-]{8}\.[a-z0-9]+$/;
const files = [];
for (const entry of readdirSync(dist, { withFileTypes: true })) {
  if (entry.isFile() && entry.name === 'index.html') files.push('/index.html');
  else if (entry.isDirectory() && entry.name === 'assets') {
    for (const a of readdirSync(join(dist, 'assets'), { withFileTypes: true })) {
      if (!a.isFile()) fail(`unexpected folder assets/${a.name}`);
      if (!NAME.test(a.name)) fail(`asset name without an 8-character content hash: ${a.name}`);
      files.push(`/assets/${a.name}`);
    }
  } else fail(`unexpected file in the page build: ${entry.name}`);
}
if (!files.includes('/index.html')) fail('the page build has no index.html');
files.sort((a, b) =>
  Buffer.from(a) < Buffer.from(b) ? -1 : Buffer.from(a) > Buffer.from(b) ? 1 : 0,
);

// Every asset the entry document or a style sheet refers to must be in the table.
const known = new Set(files);
const readText = (p) => readFileSync(join(dist, p), 'utf8');
const referenced = new Set();
for (const m of readText('index.html').matchAll(/(?:src|href)="([^"]+)"/g)) referenced.add(m[1]);
for (const p of files.filter((f) => f.endsWith('.css'))) {
  for (const m of readText(p).matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)) {
    if (!m[1].startsWith('data:')) referenced.add(m[1].startsWith('/') ? m[1] : `/assets/${m[1]}`);
  }
}
for (const ref of referenced) {
  if (!known.has(ref)) fail(`the page refers to ${ref}, which the build did not produce`);
}

mkdirSync(out, { recursive: true });
const chunks = [];
const rows = [];
const scriptHashes = [];
let offset = 0;
let raw = 0;
for (const p of files) {
  const bytes = readFileSync(join(dist, p));
  const packed = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  rows.push(`  {${cxxString(p)}, {blob + ${offset}, ${packed.length}}, ${bytes.length}},`);
  chunks.push(packed);
  offset += packed.length;
  raw += bytes.length;
  if (p.endsWith('.js')) {
    scriptHashes.push(`'sha256-${createHash('sha256').update(bytes).digest('base64')}'`);
  }
}

const blobPath = join(out, 'assets.bin');
writeFileSync(blobPath, Buffer.concat(chunks));
writeFileSync(
  join(out, 'assets_blob.S'),
  `    .section .rodata
    .global mentaro_assets_blob
    .balign 16
mentaro_assets_blob:
    .incbin ${JSON.stringify(blobPath)}
    .byte 0
    .section .note.GNU-stack,"",@progbits
`,
);
writeFileSync(
  join(out, 'embedded_assets.gen.cpp'),
  `// Generated from the page build; do not edit.
#include "lib/embedded_assets.h"

extern "C" const std::uint8_t mentaro_assets_blob[];

namespace app {
namespace {
const std::uint8_t* const blob = mentaro_assets_blob;
const shell::EmbeddedAsset kAssets[] = {
${rows.join('\n')}
};
}  // namespace

std::span<const shell::EmbeddedAsset> embedded_assets() { return kAssets; }

std::vector<std::string> embedded_script_hashes() {
  return {
${scriptHashes.map((h) => `    ${cxxString(h)},`).join('\n')}
  };
}

std::map<std::string, std::vector<std::string>> embedded_html_hashes() {
  return {{"/index.html", {}}};
}
}  // namespace app
`,
);
console.log(
  `embed-assets: ${files.length} files, ${scriptHashes.length} scripts, ${raw} bytes -> ${offset} compressed`,
);
