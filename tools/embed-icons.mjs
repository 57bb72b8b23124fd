// Writes the application icon's PNG images into a C++ source for the window icon.
// Usage: node tools/embed-icons.mjs <out.cpp> <image.png>...
import { readFileSync, writeFileSync } from 'node:fs';

const [outPath, ...images] = process.argv.slice(2);
const arrays = images.map((file, i) => {
  const bytes = [...readFileSync(file)];
  const rows = [];
  for (let at = 0; at < bytes.length; at += 24) rows.push(bytes.slice(at, at + 24).join(','));
  return `const std::uint8_t kIcon${i}[] = {\n${rows.join(',\n')}};`;
});
writeFileSync(
  outPath,
  [
    '// Generated from config/icons; do not edit.',
    '#include "lib/embedded_icons.h"',
    'namespace app {',
    'namespace {',
    ...arrays,
    '}  // namespace',
    'std::vector<std::span<const std::uint8_t>> embedded_icons() {',
    `  return {${images.map((_, i) => `kIcon${i}`).join(', ')}};`,
    '}',
    '}  // namespace app',
    '',
  ].join('\n'),
);
