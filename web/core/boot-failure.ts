import { failureText } from './logger';

export const BOOT_FAILURE_SENTENCE = 'Không khởi động được ứng dụng. Hãy đóng và mở lại.';

/** The one line and the one sentence of a failed boot; written without the logger. */
export function showBootFailure(root: HTMLElement, failure: unknown): void {
  console.error(
    JSON.stringify({ level: 'error', msg: 'app-boot-failed', cause: failureText(failure) }),
  );
  const p = document.createElement('p');
  p.className = 'boot-failure';
  p.style.color = 'var(--kx-color-danger, #b42318)';
  p.textContent = BOOT_FAILURE_SENTENCE;
  root.replaceChildren(p);
}
