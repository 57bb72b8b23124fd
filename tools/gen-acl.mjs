// Resolves the page's grant (config/capabilities/default.json) against the permission
// catalogue into the set of "plugin:<module>|<command>" keys the shell allows, and writes
// it for the native build.
// Usage: node tools/gen-acl.mjs <catalogue.json> <default.json> <app.json> <out.hpp>
import { readFileSync, writeFileSync } from 'node:fs';
import { cxxString } from './cxx-literal.mjs';

const [cataloguePath, capabilityPath, appPath, outPath] = process.argv.slice(2);
const catalogue = JSON.parse(readFileSync(cataloguePath, 'utf8'));
const grant = JSON.parse(readFileSync(capabilityPath, 'utf8'));
const app = JSON.parse(readFileSync(appPath, 'utf8'));

function fail(message) {
  console.error(`gen-acl: ${message}`);
  process.exit(1);
}

// "core:window" -> "window"; plug-ins keep their own name.
const moduleName = (catalogueName) => catalogueName.replace(/^core:/, '');

function commandsOf(permission) {
  if (permission === 'core:default') {
    return Object.keys(catalogue)
      .filter((name) => name.startsWith('core:'))
      .flatMap((name) => catalogue[name].default.map((c) => [name, c]));
  }
  const m = /^(.+):(default|allow-([a-z0-9-]+))$/.exec(permission);
  if (!m || !catalogue[m[1]]) fail(`unknown permission ${permission}`);
  const entry = catalogue[m[1]];
  if (m[2] === 'default') return entry.default.map((c) => [m[1], c]);
  const command = m[3].replaceAll('-', '_');
  if (!entry.commands.includes(command)) fail(`unknown command in ${permission}`);
  return [[m[1], command]];
}

for (const [name, entry] of Object.entries(catalogue)) {
  for (const c of entry.default) {
    if (!entry.commands.includes(c)) fail(`${name} default names unknown command ${c}`);
  }
}
if (!grant.local) fail("the grant must be limited to the application's own pages");

const keys = [
  ...new Set(grant.permissions.flatMap(commandsOf).map(([m, c]) => `plugin:${moduleName(m)}|${c}`)),
].sort();

const lines = [
  '// Generated from config/capabilities; do not edit.',
  '#pragma once',
  'namespace app::config {',
  `inline constexpr const char* kAclKeys[] = {`,
  ...keys.map((k) => `    ${cxxString(k)},`),
  '};',
  `inline constexpr const char* kAclWindows[] = {${grant.windows.map(cxxString).join(', ')}};`,
  `inline constexpr char kAclOrigin[] = ${cxxString(app.app.origin)};`,
  '}  // namespace app::config',
  '',
];
writeFileSync(outPath, lines.join('\n'));
