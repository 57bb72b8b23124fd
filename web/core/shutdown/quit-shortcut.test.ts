import { describe, expect, test } from 'vitest';
import { detectPlatform, isQuitShortcut, type Platform, type QuitKeyEvent } from './quit-shortcut';

const press = (over: Partial<QuitKeyEvent>): QuitKeyEvent => ({
  key: 'q',
  code: 'KeyQ',
  repeat: false,
  altKey: false,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  ...over,
});

describe('isQuitShortcut', () => {
  const cases: Array<[string, Partial<QuitKeyEvent>, Platform, boolean]> = [
    ['Ctrl+Q', { ctrlKey: true }, 'linux', true],
    ['Ctrl+Q on Windows', { ctrlKey: true }, 'windows', true],
    ['Ctrl+Q held down (repeat)', { ctrlKey: true, repeat: true }, 'windows', false],
    ['Ctrl+Alt+Q', { ctrlKey: true, altKey: true }, 'linux', false],
    ['Ctrl+Shift+Q', { ctrlKey: true, shiftKey: true, key: 'Q' }, 'linux', false],
    ['Ctrl+Meta+Q', { ctrlKey: true, metaKey: true }, 'windows', false],
    ['Q alone', {}, 'linux', false],
    ['Meta+Q outside macOS', { metaKey: true }, 'linux', false],
    ['KeyQ on a layout typing "a"', { ctrlKey: true, key: 'a', code: 'KeyQ' }, 'windows', true],
    [
      '"q" typed by another physical key',
      { ctrlKey: true, key: 'q', code: 'KeyA' },
      'linux',
      false,
    ],
    ['no code: key "Q" decides', { ctrlKey: true, key: 'Q', code: '' }, 'linux', true],
    ['no code: key "w"', { ctrlKey: true, key: 'w', code: undefined }, 'linux', false],
    [
      'a bare keydown without key or code',
      { ctrlKey: true, key: undefined, code: undefined },
      'linux',
      false,
    ],
    ['Cmd+Q on macOS', { metaKey: true }, 'macos', true],
    ['Ctrl+Q on macOS', { ctrlKey: true }, 'macos', false],
    ['Cmd+Ctrl+Q on macOS', { metaKey: true, ctrlKey: true }, 'macos', false],
    ['Cmd+Q repeat on macOS', { metaKey: true, repeat: true }, 'macos', false],
    ['Cmd+Alt+Q on macOS', { metaKey: true, altKey: true }, 'macos', false],
  ];
  test.each(cases)('%s', (_name, over, platform, expected) => {
    expect(isQuitShortcut(press(over), platform)).toBe(expected);
  });
});

test.each([
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos'],
  ['something MAC OS X something', 'macos'],
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
  ['mozilla (windows nt)', 'windows'],
  ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
  ['', 'linux'],
])('detectPlatform(%j) is %s', (ua, platform) => {
  expect(detectPlatform(ua)).toBe(platform);
});
