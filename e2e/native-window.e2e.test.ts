// The real program window: served from its own origin, secure, fonts from the program,
// and nothing from elsewhere loads in it.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, type Session } from './webdriver';

let session: Session;
let home: string;

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'mentaro-window-'));
  session = await startProgram({ env: { XDG_DATA_HOME: home, XDG_CONFIG_HOME: home } });
  await session.waitFor('return document.readyState === "complete"');
});

afterAll(async () => {
  await session?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10 });
});

test('shows the entry document of its own secure origin', async () => {
  expect(await session.title()).toBe('Tavira AI');
  expect(await session.url()).toBe('mentaro://localhost/index.html');
  const facts = await session.execute<Record<string, unknown>>(`return {
    lang: document.documentElement.lang,
    secure: window.isSecureContext,
    subtle: typeof crypto.subtle?.digest,
    root: !!document.getElementById('root'),
    announcer: document.getElementById('announcer')?.getAttribute('aria-live'),
  }`);
  expect(facts).toEqual({
    lang: 'vi',
    secure: true,
    subtle: 'function',
    root: true,
    announcer: 'polite',
  });
});

test('renders Vietnamese text in the embedded fonts', async () => {
  const fonts = await session.executeAsync<string[]>(`
    const done = arguments[arguments.length - 1];
    Promise.all([
      document.fonts.load('400 16px "Be Vietnam Pro"', 'Soạn giáo án đề kiểm tra'),
      document.fonts.load('700 16px "Be Vietnam Pro"', 'Đề'),
      document.fonts.load('400 16px "IBM Plex Mono"', 'Ưu'),
    ]).then(() => done([...document.fonts].filter(f => f.status === 'loaded')
      .map(f => f.family.replace(/"/g, '') + ' ' + f.weight + ' ' +
        (/1ea0/i.test(f.unicodeRange) ? 'vietnamese' : 'latin'))));`);
  expect(fonts).toEqual(
    expect.arrayContaining([
      'Be Vietnam Pro 400 vietnamese',
      'Be Vietnam Pro 400 latin',
      'Be Vietnam Pro 700 vietnamese',
      'IBM Plex Mono 400 vietnamese',
    ]),
  );
});

test('the policy blocks inline scripts and foreign connections', async () => {
  const result = await session.executeAsync<{ inline: boolean; violations: string[] }>(`
    const done = arguments[arguments.length - 1];
    const violations = [];
    document.addEventListener('securitypolicyviolation', e => violations.push(e.effectiveDirective));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.appendChild(s);
    fetch('https://example.org/').catch(() => {}).finally(() =>
      setTimeout(() => done({ inline: !!window.__inlineRan, violations }), 300));`);
  expect(result.inline).toBe(false);
  expect(result.violations).toEqual(expect.arrayContaining(['script-src-elem', 'connect-src']));
});

test('a navigation to another origin is refused', async () => {
  for (const target of [
    'https://example.org/',
    'file:///etc/hostname',
    'mentaro://evil/index.html',
  ]) {
    await session.execute(`location.href = arguments[0]`, [target]);
    await new Promise((r) => setTimeout(r, 500));
    expect(await session.url()).toMatch(/^mentaro:\/\/localhost\//);
  }
  await session.execute(`window.open('https://example.org/', '_blank')`);
  await new Promise((r) => setTimeout(r, 300));
  expect(await session.url()).toMatch(/^mentaro:\/\/localhost\//);
});
