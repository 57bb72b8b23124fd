// Wraps the whole application: the update banner above it, the blocking screen in front of
// it while the service demands a newer version, and the question before a self-update
// that would lose unsaved work.
import { useState, type ReactNode } from 'react';
import { ChoiceDialog } from '../core/ui';
import { anyDirty, saveAllDirty } from '../core/unsaved/dirty-sources';
import { BlockingUpdateScreen } from './blocking-update-screen';
import * as t from './texts';
import { UpdateBanner } from './update-banner';
import type { UpdateController } from './update-controller';
import { useUpdateState } from './use-update-state';
import './updates.css';

export interface UpdateGateProps {
  updates: UpdateController;
  /** The quit request of the blocking screen's "Thoát". */
  onQuit: () => void;
  children: ReactNode;
}

export function UpdateGate({ updates, onQuit, children }: UpdateGateProps) {
  const state = useUpdateState(updates);
  const [asking, setAsking] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const alert = message ?? state.error;
  const busy = state.phase === 'downloading' || state.phase === 'restarting';

  const install = () => void updates.install();
  const onUpdate = () => {
    setMessage(null);
    if (state.selfUpdate && anyDirty()) setAsking(true);
    else install();
  };
  const saveThenUpdate = async () => {
    setAsking(false);
    const saved = await saveAllDirty();
    if (saved.ok) install();
    else setMessage(t.SAVE_FAILED);
  };

  return (
    <div className="kx-update-gate">
      {state.info && !state.dismissed && !state.required && (
        <UpdateBanner
          state={state}
          info={state.info}
          alert={alert}
          onUpdate={onUpdate}
          onLater={() => updates.dismiss()}
        />
      )}
      <div className="kx-update-gate__app" inert={state.required || busy}>
        {children}
      </div>
      <BlockingUpdateScreen state={state} alert={alert} onUpdate={onUpdate} onQuit={onQuit} />
      <ChoiceDialog
        open={asking}
        title={t.QUESTION_TITLE}
        description={t.QUESTION_DESCRIPTION}
        choices={[
          { label: t.SAVE_THEN_UPDATE, variant: 'primary', onSelect: () => void saveThenUpdate() },
          {
            label: t.UPDATE_WITHOUT_SAVING,
            variant: 'danger',
            onSelect: () => {
              setAsking(false);
              install();
            },
          },
          { label: t.CANCEL, variant: 'secondary', onSelect: () => setAsking(false) },
        ]}
        onCancel={() => setAsking(false)}
      />
    </div>
  );
}
