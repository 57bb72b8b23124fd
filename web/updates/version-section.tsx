// The application's version and a manual update check, shown as the profile dialog's
// footer. Self-contained: give it the services' `updates`.
import { Button } from '../core/ui';
import * as t from './texts';
import type { UpdateController, UpdateState } from './update-controller';
import { useUpdateState } from './use-update-state';
import './updates.css';

function statusOf(state: UpdateState): string | null {
  switch (state.phase) {
    case 'checking':
      return t.CHECKING;
    case 'upToDate':
      return t.UP_TO_DATE;
    case 'checkFailed':
      return t.CHECK_FAILED;
    case 'available':
      return state.info ? t.availableInSection(state.info.version) : null;
    case 'downloading':
      return t.DOWNLOADING_IN_SECTION;
    default:
      return null;
  }
}

export function VersionSection({ updates }: { updates: UpdateController }) {
  const state = useUpdateState(updates);
  const checking = state.phase === 'checking';
  const status = statusOf(state);
  return (
    <section className="kx-version-section" aria-label={t.VERSION_SECTION_NAME}>
      <span className="kx-version-section__version">{t.versionLine(state.currentVersion)}</span>
      <Button
        variant="secondary"
        size="sm"
        disabled={checking}
        aria-busy={checking || undefined}
        onClick={() => void updates.checkNow()}
      >
        {t.CHECK_FOR_UPDATES}
      </Button>
      {status !== null && (
        <p className="kx-version-section__status" role="status">
          {status}
        </p>
      )}
    </section>
  );
}
