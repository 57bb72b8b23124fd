// Writes the configuration record's constants for the native build from config/app.json,
// the one source of the program's identity (the page imports the same file).
// Usage: node tools/gen-config.mjs <config/app.json> <out.hpp>
import { readFileSync, writeFileSync } from 'node:fs';
import { cxxString } from './cxx-literal.mjs';

const [configPath, outPath] = process.argv.slice(2);
const c = JSON.parse(readFileSync(configPath, 'utf8'));
if (c.version !== c.package.version) {
  console.error(
    `gen-config: version ${c.version} differs from package version ${c.package.version}`,
  );
  process.exit(1);
}
const w = c.app.windows;
if (w.length !== 1) {
  console.error('gen-config: exactly one window is configured');
  process.exit(1);
}
const win = w[0];
const [scheme, host] = c.app.origin.split('://');
const csp = c.app.security.csp.map((d) => d.join(' ')).join('; ');
const s = (name, v) => `inline constexpr char ${name}[] = ${cxxString(v)};`;
const n = (name, v) => `inline constexpr int ${name} = ${Number(v)};`;
const b = (name, v) => `inline constexpr bool ${name} = ${v ? 'true' : 'false'};`;

const lines = [
  '// Generated from config/app.json; do not edit.',
  '#pragma once',
  'namespace app::config {',
  s('kProductName', c.productName),
  s('kVersion', c.version),
  s('kIdentifier', c.identifier),
  s('kScheme', scheme),
  s('kHost', host),
  s('kDevUrl', c.build.devUrl),
  s('kFrontendDist', c.build.frontendDist),
  s('kWindowLabel', win.label),
  s('kWindowUrl', win.url),
  s('kWindowTitle', win.title),
  n('kWindowWidth', win.width),
  n('kWindowHeight', win.height),
  n('kWindowMinWidth', win.minWidth),
  n('kWindowMinHeight', win.minHeight),
  b('kWindowCenter', win.center),
  b('kWindowZoomHotkeys', win.zoomHotkeysEnabled),
  s('kContentSecurityPolicy', csp),
  s('kServiceOrigin', c.service.origin),
  s('kUpdaterEndpoint', c.plugins.updater.endpoints[0]),
  s('kUpdaterPubkey', c.plugins.updater.pubkey),
  s('kUpdaterInstallMode', c.plugins.updater.windows.installMode),
  s('kPackageName', c.package.name),
  s('kPackageVersion', c.package.version),
  s('kPackageAuthors', c.package.authors.join(', ')),
  s('kPackageDescription', c.package.description),
  s('kPackageExecutable', c.package.executable),
  ...c.bundle.icon.map((icon, i) => s(`kBundleIcon${i}`, icon)),
  '}  // namespace app::config',
  '',
];
writeFileSync(outPath, lines.join('\n'));
