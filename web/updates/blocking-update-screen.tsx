import { BlockingScreen, Button } from '../core/ui';
import { AlertLine } from './alert-line';
import * as t from './texts';
import { UpdateButton } from './update-button';
import type { UpdateState } from './update-controller';

export interface BlockingUpdateScreenProps {
  state: UpdateState;
  alert: string | null;
  onUpdate: () => void;
  onQuit: () => void;
}

/** In front of everything but the confirmations while the service demands a newer version. */
export function BlockingUpdateScreen({
  state,
  alert,
  onUpdate,
  onQuit,
}: BlockingUpdateScreenProps) {
  const why =
    state.minVersion === null
      ? t.blockingWithoutMinimum(state.currentVersion)
      : t.blockingWithMinimum(state.minVersion, state.currentVersion);
  const how = state.selfUpdate ? t.BLOCKING_SELF_UPDATE : t.BLOCKING_DOWNLOAD;
  return (
    <BlockingScreen open={state.required} title={t.BLOCKING_TITLE} description={`${why} ${how}`}>
      <div className="kx-update-blocking__alert">
        <AlertLine text={alert} />
      </div>
      <div className="kx-update-blocking__actions">
        <UpdateButton state={state} size="md" onPress={onUpdate} />
        <Button variant="secondary" onClick={onQuit}>
          {t.QUIT}
        </Button>
      </div>
    </BlockingScreen>
  );
}
