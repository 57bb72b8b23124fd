// The page's two confirmations: regenerating an activity edited by hand, and restarting a
// plan with unsaved changes.
import { ConfirmDialog } from '../core/ui';
import {
  REGENERATE_CONFIRMATION,
  RESTART_CONFIRMATION,
  type LessonPlanController,
} from './generation-controller';
import { useLessonPlanPageState } from './use-lesson-plan-page';

export function LessonPlanConfirmations({ controller }: { controller: LessonPlanController }) {
  const pending = useLessonPlanPageState(controller, (s) => s.pendingConfirmation);
  return (
    <>
      <ConfirmDialog
        open={pending?.kind === 'regenerate'}
        {...REGENERATE_CONFIRMATION}
        onCancel={controller.cancelPending}
        onConfirm={controller.confirmPending}
      />
      <ConfirmDialog
        open={pending?.kind === 'restart'}
        {...RESTART_CONFIRMATION}
        onCancel={controller.cancelPending}
        onConfirm={controller.confirmPending}
      />
    </>
  );
}
