// Focus mode: the preview column alone on screen, left with the toggle or Escape.
import { useEffect } from 'react';
import { Maximize2, Minimize2 } from 'lucide-react';
import { useFocusStore } from '../../core/shell/focus-store';
import { Button } from '../../core/ui';

export const FOCUS_NAME = 'Phóng to vùng xem';

export function FocusToggle() {
  const focused = useFocusStore((s) => s.focused);
  const setFocused = useFocusStore((s) => s.setFocused);
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={FOCUS_NAME}
      aria-pressed={focused}
      title={focused ? 'Thu về (Esc)' : FOCUS_NAME}
      onClick={() => setFocused(!focused)}
    >
      {focused ? <Minimize2 aria-hidden="true" /> : <Maximize2 aria-hidden="true" />}
    </Button>
  );
}

/** An open dialog takes Escape for itself. */
function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

/**
 * While the page is shown: Escape leaves focus mode unless a dialog is open, and closing
 * the page leaves it. Listened to in the capture phase, before a dialog closes itself on
 * the same key press, so the press that closes a dialog does not also leave focus mode.
 */
export function useFocusMode(): void {
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !useFocusStore.getState().focused || dialogOpen()) return;
      useFocusStore.getState().setFocused(false);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      useFocusStore.getState().setFocused(false);
    };
  }, []);
}
