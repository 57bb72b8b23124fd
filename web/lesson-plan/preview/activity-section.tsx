// One activity of section III: its heading with the edit and regenerate buttons, and by its
// slot's status the placeholder, the failure with "Thử lại", or the fields and step table.
import { useMemo, type ReactNode } from 'react';
import { History, Pencil } from 'lucide-react';
import { messageForCode } from '../../core/errors';
import { Button } from '../../core/ui';
import { EditBar } from '../../richdoc/edit-bar';
import { useEditableFields } from '../../richdoc/use-editable-fields';
import type { ActivitySlot } from '../lesson-plan-store';
import type { LessonPlanActivity } from '../records';
import type { LessonActivity } from '../vocabulary';
import {
  ACTIVITY_LABELS,
  STEP_COLUMNS,
  activityFields,
  mergeActivityEdits,
  stepLabel,
} from './activity-fields';
import { GeneratingPlaceholder, PartFailure } from './part-states';

export const ACTIVITY_FALLBACK = 'Không soạn được hoạt động này.';

export interface ActivitySectionProps {
  activity: LessonActivity;
  slot: ActivitySlot;
  busy: boolean;
  onRegenerate: () => void;
  onRetry: () => void;
  onEdit: (content: LessonPlanActivity) => void;
}

export function ActivitySection({
  activity,
  slot,
  busy,
  onRegenerate,
  onRetry,
  onEdit,
}: ActivitySectionProps) {
  const headingId = `activity-${activity.key}`;
  const content = slot.status === 'done' ? slot.content : null;
  return (
    <section
      className="kx-activity"
      aria-labelledby={headingId}
      aria-busy={slot.status === 'loading' ? true : undefined}
    >
      {content ? (
        <ActivityContent
          headingId={headingId}
          title={activity.title}
          content={content}
          busy={busy}
          onRegenerate={onRegenerate}
          onEdit={onEdit}
        />
      ) : (
        <>
          <ActivityHeading id={headingId} title={activity.title} />
          {slot.status === 'loading' && <GeneratingPlaceholder tall />}
          {slot.status === 'error' && (
            <PartFailure
              message={messageForCode(slot.errorCode, ACTIVITY_FALLBACK)}
              busy={busy}
              onRetry={onRetry}
            />
          )}
        </>
      )}
    </section>
  );
}

function ActivityHeading({
  id,
  title,
  children,
}: {
  id: string;
  title: string;
  children?: ReactNode;
}) {
  return (
    <div className="kx-activity__head">
      <h3 className="kx-h3" id={id}>
        {title}
      </h3>
      {children}
    </div>
  );
}

function ActivityContent({
  headingId,
  title,
  content,
  busy,
  onRegenerate,
  onEdit,
}: {
  headingId: string;
  title: string;
  content: LessonPlanActivity;
  busy: boolean;
  onRegenerate: () => void;
  onEdit: (content: LessonPlanActivity) => void;
}) {
  const fields = useMemo(() => activityFields(content), [content]);
  const set = useEditableFields(fields, (docs) => onEdit(mergeActivityEdits(content, docs)));
  const locked = busy || set.editing;
  // fields: the three texts, then gv_hs and du_kien of each step in order.
  const stepFields = (i: number) => [fields[3 + 2 * i], fields[4 + 2 * i]] as const;
  return (
    <>
      <ActivityHeading id={headingId} title={title}>
        <div className="kx-activity__tools kx-no-print">
          <Button variant="ghost" size="sm" disabled={locked} onClick={set.begin}>
            <Pencil aria-hidden="true" />
            Sửa trực tiếp
          </Button>
          <Button variant="ghost" size="sm" disabled={locked} onClick={onRegenerate}>
            <History aria-hidden="true" />
            Tạo lại riêng hoạt động này
          </Button>
        </div>
      </ActivityHeading>
      <p className="kx-a4-label">
        <strong>{ACTIVITY_LABELS.muc_tieu}</strong>
      </p>
      {set.render(fields[0])}
      <p className="kx-a4-label">
        <strong>{ACTIVITY_LABELS.noi_dung}</strong>
      </p>
      {set.render(fields[1])}
      <p className="kx-a4-label">
        <strong>{ACTIVITY_LABELS.san_pham}</strong>
      </p>
      {set.render(fields[2])}
      <p className="kx-a4-label">
        <strong>{ACTIVITY_LABELS.to_chuc}</strong>
      </p>
      <table className="kx-table">
        <thead>
          <tr>
            <th scope="col">{STEP_COLUMNS.gv_hs}</th>
            <th scope="col">{STEP_COLUMNS.du_kien}</th>
          </tr>
        </thead>
        <tbody>
          {content.steps.map((step, i) => {
            const [gvHs, duKien] = stepFields(i);
            return [
              <tr key={`${i}-band`} className="kx-step-row">
                <th scope="row" colSpan={2}>
                  {stepLabel(step.key)}
                </th>
              </tr>,
              <tr key={`${i}-cells`}>
                <td>{set.render(gvHs)}</td>
                <td>{set.render(duKien)}</td>
              </tr>,
            ];
          })}
        </tbody>
      </table>
      {set.editing && <EditBar onDone={set.commit} onCancel={set.cancel} />}
    </>
  );
}
