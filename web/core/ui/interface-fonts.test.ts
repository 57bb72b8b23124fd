import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  FONT_WAIT_CAP_MS,
  INTERFACE_FACES,
  SUBSET_SAMPLE,
  loadInterfaceFonts,
  type FontLoader,
} from './interface-fonts';

// The tests run from the project's folder.
const fontsCss = readFileSync(join(process.cwd(), 'web/assets/fonts.css'), 'utf8');
const faces = [...fontsCss.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => ({
  family: /font-family:\s*'([^']+)'/.exec(body)![1],
  weight: /font-weight:\s*(\d+)/.exec(body)![1],
  ranges: [...body.matchAll(/U\+([0-9A-F]+)(?:-([0-9A-F]+))?/gi)].map(([, from, to]) => [
    parseInt(from, 16),
    parseInt(to ?? from, 16),
  ]),
}));

describe('the faces asked for before the first render', () => {
  it('are faces of fonts.css, and the sample reaches each of their subsets', () => {
    const key = (f: (typeof faces)[number]) => `${f.weight} 16px "${f.family}"`;
    const asked = (f: (typeof faces)[number]) =>
      (INTERFACE_FACES as readonly string[]).includes(key(f));
    const declared = new Set(faces.map(key));
    expect(INTERFACE_FACES.filter((f) => !declared.has(f))).toEqual([]);
    const codes = [...SUBSET_SAMPLE].map((c) => c.codePointAt(0)!);
    for (const face of faces.filter(asked)) {
      const reached = codes.some((c) => face.ranges.some(([from, to]) => c >= from && c <= to));
      expect(reached, `${face.weight} ${face.family} ${JSON.stringify(face.ranges[0])}`).toBe(true);
    }
  });
});

describe('loadInterfaceFonts', () => {
  afterEach(() => vi.useRealTimers());

  const loader = (answer: (face: string) => Promise<unknown[]>) => {
    const asked: [string, string | undefined][] = [];
    const fonts: FontLoader = {
      load: (font, text) => {
        asked.push([font, text]);
        return answer(font);
      },
    };
    return { fonts, asked };
  };

  it('asks for every face at once with the sample and settles when all have loaded', async () => {
    const { fonts, asked } = loader(() => Promise.resolve([{}]));
    await loadInterfaceFonts(fonts, () => Promise.resolve());
    expect(asked).toEqual(INTERFACE_FACES.map((f) => [f, SUBSET_SAMPLE]));
  });

  it.each([
    ['a face that fails', () => Promise.reject(new Error('network')), true],
    ['a face that never arrives', () => new Promise<never>(() => {}), false],
  ])('never rejects for %s, and waits no longer than the cap', async (_, answer, beforeCap) => {
    vi.useFakeTimers();
    const { fonts } = loader((face) => (face.includes('Plex') ? answer() : Promise.resolve([{}])));
    let settled = false;
    void loadInterfaceFonts(fonts, () => Promise.resolve()).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(FONT_WAIT_CAP_MS - 1);
    expect(settled).toBe(beforeCap);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it('asks again at the next frame while the font set knows none of the faces', async () => {
    let sheetIn = false;
    const { fonts, asked } = loader(() => Promise.resolve(sheetIn ? [{}] : []));
    let frames = 0;
    await loadInterfaceFonts(fonts, async () => {
      frames += 1;
      sheetIn = frames === 2;
    });
    expect(frames).toBe(2);
    expect(asked).toHaveLength(3 * INTERFACE_FACES.length);
  });

  it('stops asking once the cap has passed', async () => {
    vi.useFakeTimers();
    const { fonts, asked } = loader(() => Promise.resolve([]));
    const frame = () => new Promise<void>((r) => setTimeout(r, 16));
    let settled = false;
    void loadInterfaceFonts(fonts, frame).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(FONT_WAIT_CAP_MS);
    expect(settled).toBe(true);
    const askedByCap = asked.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(asked.length).toBeLessThanOrEqual(askedByCap + INTERFACE_FACES.length);
  });

  it('settles at once where the document has no font set', async () => {
    await expect(loadInterfaceFonts(undefined)).resolves.toBeUndefined();
  });
});
