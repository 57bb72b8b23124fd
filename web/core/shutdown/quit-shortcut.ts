export type Platform = 'macos' | 'windows' | 'linux';

export function detectPlatform(userAgent: string): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('macintosh') || ua.includes('mac os x')) return 'macos';
  if (ua.includes('windows')) return 'windows';
  return 'linux';
}

export interface QuitKeyEvent {
  /** Missing on the bare "keydown" events that form autofill sends. */
  key?: string;
  code?: string;
  repeat: boolean;
  altKey: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/**
 * Ctrl+Q (Command+Q on macOS). The physical key decides when the event has one, so the
 * shortcut works on layouts whose Q key types another letter.
 */
export function isQuitShortcut(e: QuitKeyEvent, platform: Platform): boolean {
  const isQ = e.code ? e.code === 'KeyQ' : (e.key ?? '').toLowerCase() === 'q';
  if (!isQ || e.repeat || e.altKey || e.shiftKey) return false;
  return platform === 'macos' ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
}

export function shortcutReason(platform: Platform): 'shortcut-cmd-q' | 'shortcut-ctrl-q' {
  return platform === 'macos' ? 'shortcut-cmd-q' : 'shortcut-ctrl-q';
}
