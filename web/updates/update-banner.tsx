import { Button } from '../core/ui';
import * as t from './texts';
import { UpdateButton } from './update-button';
import type { UpdateInfo } from './updater-port';
import type { UpdateState } from './update-controller';
import { AlertLine } from './alert-line';

export interface UpdateBannerProps {
  state: UpdateState;
  info: UpdateInfo;
  alert: string | null;
  onUpdate: () => void;
  onLater: () => void;
}

/** Across the top of the window while a newer version is on offer. */
export function UpdateBanner({ state, info, alert, onUpdate, onLater }: UpdateBannerProps) {
  const busy = state.phase === 'downloading' || state.phase === 'restarting';
  return (
    <section className="kx-update-banner kx-no-print" aria-label={t.BANNER_NAME}>
      <p className="kx-update-banner__text">
        <span className="kx-update-banner__version">{t.bannerVersion(info.version)}</span>
        {info.notes !== '' && (
          <span className="kx-update-banner__notes">{t.bannerNotes(info.notes)}</span>
        )}
      </p>
      <AlertLine text={alert} />
      <div className="kx-update-banner__actions">
        <UpdateButton state={state} size="sm" onPress={onUpdate} />
        {!busy && (
          <Button variant="ghost" size="sm" onClick={onLater}>
            {t.LATER}
          </Button>
        )}
      </div>
    </section>
  );
}
