// Test helper: reads the parts of a built .docx with the system's unzip, as any reader would.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface DocxPackage {
  /** The part's XML, parsed. */
  xml(part: string): Document;
  /** The package's part names. */
  parts(): string[];
}

export function openDocx(bytes: Uint8Array): DocxPackage {
  const dir = mkdtempSync(join(tmpdir(), 'docx-test-'));
  const file = join(dir, 'test.docx');
  writeFileSync(file, bytes);
  const names = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trim().split('\n');
  execFileSync('unzip', ['-q', file, '-d', join(dir, 'parts')]);
  const texts = new Map(
    names
      .filter((n) => !n.endsWith('/'))
      .map((n) => [n, readFileSync(join(dir, 'parts', n), 'utf8')]),
  );
  rmSync(dir, { recursive: true, force: true });
  return {
    parts: () => names,
    xml(part) {
      const text = texts.get(part);
      if (text === undefined) throw new Error(`no part ${part} in the package`);
      return new DOMParser().parseFromString(text, 'application/xml');
    },
  };
}

/** Elements by qualified name (e.g. "m:f") below `root`. */
export function all(root: Document | Element, name: string): Element[] {
  return Array.from(root.getElementsByTagName(name));
}

/** The `w:val` (or `m:val`) attribute of the first `name` element below `root`. */
export function val(root: Element | Document, name: string): string | null {
  const el = all(root, name)[0];
  if (!el) return null;
  return el.getAttribute('w:val') ?? el.getAttribute('m:val');
}

/**
 * A compact picture of an equation for tables of cases: `f(num("a") den("b"))`. Runs are
 * their quoted text (`nor"…"` for text runs), property elements become `{…}` after their
 * owner's name, e.g. `nary{chr=∑ limLoc=undOvr}(…)`.
 */
export function mathShape(el: Element): string {
  return Array.from(el.children).map(shapeOf).join(' ');
}

/** `count=1`, or a property made of properties: `mcs[mc[mcPr[count=1 mcJc=left]]]`. */
function propertyOf(p: Element): string {
  const v = p.getAttribute('m:val');
  if (v !== null) return `${p.localName}=${v}`;
  const inner = Array.from(p.children).map(propertyOf);
  return inner.length > 0 ? `${p.localName}[${inner.join(' ')}]` : p.localName;
}

function shapeOf(el: Element): string {
  const name = el.localName;
  if (name === 'r') {
    const normal = el.getElementsByTagName('m:nor').length > 0 ? 'nor' : '';
    const plain = el.getElementsByTagName('m:sty').length > 0 ? 'sty' : '';
    const text = Array.from(el.getElementsByTagName('m:t'))
      .map((t) => t.textContent)
      .join('');
    return `${normal}${plain}${JSON.stringify(text)}`;
  }
  const props = Array.from(el.children).find((c) => c.localName.endsWith('Pr'));
  const parts = props ? Array.from(props.children).map(propertyOf) : [];
  const body = Array.from(el.children)
    .filter((c) => c !== props)
    .map(shapeOf)
    .join(' ');
  return `${name}${parts.length ? `{${parts.join(' ')}}` : ''}(${body})`;
}
