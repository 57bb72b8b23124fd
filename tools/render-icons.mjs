// Draws the application icon's PNG sizes from config/icons/icon.svg with the system's
// Chromium (no download). Run after changing the drawing; the PNGs are kept in the tree.
// Usage: node tools/render-icons.mjs
import { chromium } from 'playwright-core';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const dir = fileURLToPath(new URL('../config/icons/', import.meta.url));
const svg = readFileSync(dir + 'icon.svg', 'utf8');
// The desktop's sizes (hicolor theme), plus the names the bundle settings list.
const sizes = {
  16: [],
  24: [],
  32: ['32x32.png'],
  48: [],
  64: [],
  128: ['128x128.png'],
  256: ['128x128@2x.png'],
  512: [],
};

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
});
const drawn = {};
try {
  const page = await browser.newPage();
  for (const [size, aliases] of Object.entries(sizes)) {
    await page.setViewportSize({ width: Number(size), height: Number(size) });
    await page.setContent(
      `<html><body style="margin:0;background:transparent">` +
        `<img style="display:block;width:${size}px;height:${size}px" src="data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}"></body></html>`,
    );
    await page.waitForFunction(() => document.images[0].complete);
    const png = await page.screenshot({ omitBackground: true });
    drawn[size] = png;
    for (const name of [`${size}x${size}.png`, ...aliases]) writeFileSync(dir + name, png);
  }
} finally {
  await browser.close();
}

// Windows and macOS containers of the same images; both hold PNG data as it is.
function ico(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(([size, png], i) => {
    const at = 6 + 16 * i;
    head.writeUInt8(size >= 256 ? 0 : size, at);
    head.writeUInt8(size >= 256 ? 0 : size, at + 1);
    head.writeUInt16LE(1, at + 4);
    head.writeUInt16LE(32, at + 6);
    head.writeUInt32LE(png.length, at + 8);
    head.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...images.map(([, png]) => png)]);
}

function icns(entries) {
  const parts = entries.map(([type, png]) => {
    const h = Buffer.alloc(8);
    h.write(type, 0, 'ascii');
    h.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([h, png]);
  });
  const h = Buffer.alloc(8);
  h.write('icns', 0, 'ascii');
  h.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([h, ...parts]);
}

writeFileSync(dir + 'icon.ico', ico([16, 24, 32, 48, 64, 256].map((s) => [s, drawn[s]])));
writeFileSync(
  dir + 'icon.icns',
  icns([
    ['icp4', drawn[16]],
    ['icp5', drawn[32]],
    ['ic07', drawn[128]],
    ['ic08', drawn[256]],
    ['ic09', drawn[512]],
  ]),
);
