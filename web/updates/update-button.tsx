import { Download, RefreshCw } from 'lucide-react';
import { Button, type ButtonSize } from '../core/ui';
import * as t from './texts';
import type { UpdateState } from './update-controller';

export interface UpdateButtonProps {
  state: UpdateState;
  size: Extract<ButtonSize, 'sm' | 'md'>;
  onPress: () => void;
}

/** One button for every place that offers the update; its label follows the state. */
export function UpdateButton({ state, size, onPress }: UpdateButtonProps) {
  if (state.phase === 'downloading' || state.phase === 'restarting') {
    const label =
      state.phase === 'restarting'
        ? t.INSTALLING
        : state.percent === null
          ? t.DOWNLOADING_UNKNOWN
          : t.downloadingPercent(state.percent);
    return (
      <Button size={size} disabled aria-busy>
        {label}
      </Button>
    );
  }
  if (!state.selfUpdate) {
    return (
      <Button size={size} onClick={onPress}>
        <Download aria-hidden />
        {t.DOWNLOAD_NEW}
      </Button>
    );
  }
  const failed = state.phase === 'failed';
  return (
    <Button size={size} onClick={onPress}>
      {failed && <RefreshCw aria-hidden />}
      {failed ? t.RETRY : t.UPDATE}
    </Button>
  );
}
