import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

// The tests run from the project's folder.
const WEB = join(process.cwd(), 'web');

function styleSheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return styleSheets(path);
    return entry.name.endsWith('.css') ? [path] : [];
  });
}

/** Each `transition` or `transition-property` declaration: its sheet, rule and value. */
function transitions(): Array<{ where: string; value: string }> {
  return styleSheets(WEB).flatMap((file) => {
    const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    return [...text.matchAll(/([^{}]+)\{([^{}]*)\}/g)].flatMap(([, selector, body]) =>
      [...body.matchAll(/transition(?:-property)?\s*:([^;]+)/g)].map(([, value]) => ({
        where: `${relative(WEB, file)} ${selector.trim()}`,
        value: value.replace(/\s+/g, ' ').trim(),
      })),
    );
  });
}

describe("the page's style sheets", () => {
  // In WebKit an opacity animation's start and end cost work in proportion to the whole
  // page: on an exam of formulas each one held the page 50-450 ms, and a save disables and
  // enables "Lưu nháp".
  it('animate no change of opacity', () => {
    const found = transitions();
    expect(found.length).toBeGreaterThan(0);
    expect(found.filter((t) => /\b(opacity|all)\b/.test(t.value))).toEqual([]);
  });
});
