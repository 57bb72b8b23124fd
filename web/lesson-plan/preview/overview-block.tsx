// A block of overview fields (competencies and qualities in section I, equipment in II),
// edited together: "Sửa trực tiếp" opens an editor on every field of the block.
import { Fragment, useMemo, type ReactNode } from 'react';
import { Pencil } from 'lucide-react';
import { messageForCode } from '../../core/errors';
import { Button } from '../../core/ui';
import { EditBar } from '../../richdoc/edit-bar';
import { useEditableFields, type EditableField } from '../../richdoc/use-editable-fields';
import type { OverviewSlot } from '../lesson-plan-store';
import type { LessonPlanOverview } from '../records';
import { GeneratingPlaceholder, PartFailure } from './part-states';

export const OVERVIEW_FALLBACK = 'Không soạn được phần này.';

export interface OverviewFieldSpec {
  key: keyof LessonPlanOverview;
  /** The field's name; shown as a sub-heading when `heading` is set. */
  label: string;
  heading?: boolean;
  /** What follows the field (the digital lists). */
  after?: ReactNode;
}

export interface OverviewBlockProps {
  slot: OverviewSlot;
  fields: OverviewFieldSpec[];
  busy: boolean;
  onRetry: () => void;
  onEdit: (patch: Partial<LessonPlanOverview>) => void;
}

export function OverviewBlock({ slot, fields, busy, onRetry, onEdit }: OverviewBlockProps) {
  if (slot.status === 'loading') return <GeneratingPlaceholder />;
  if (slot.status === 'error') {
    return (
      <PartFailure
        message={messageForCode(slot.errorCode, OVERVIEW_FALLBACK)}
        busy={busy}
        onRetry={onRetry}
      />
    );
  }
  if (!slot.content) return null;
  return (
    <OverviewFields
      content={slot.content}
      fields={fields}
      done={slot.status === 'done'}
      busy={busy}
      onEdit={onEdit}
    />
  );
}

function OverviewFields({
  content,
  fields,
  done,
  busy,
  onEdit,
}: {
  content: LessonPlanOverview;
  fields: OverviewFieldSpec[];
  done: boolean;
  busy: boolean;
  onEdit: (patch: Partial<LessonPlanOverview>) => void;
}) {
  const editable = useMemo<EditableField[]>(
    () => fields.map((f) => ({ id: f.key, label: f.label, doc: content[f.key] })),
    [fields, content],
  );
  const set = useEditableFields(editable, (docs) => {
    const patch: Partial<LessonPlanOverview> = {};
    for (const f of fields) {
      const doc = docs.get(f.key);
      if (doc) patch[f.key] = doc;
    }
    onEdit(patch);
  });
  return (
    <>
      {fields.map((f, i) => (
        <Fragment key={f.key}>
          {f.heading && <h3 className="kx-h3">{f.label}</h3>}
          {set.render(editable[i])}
          {f.after}
        </Fragment>
      ))}
      {done &&
        (set.editing ? (
          <EditBar onDone={set.commit} onCancel={set.cancel} />
        ) : (
          <div className="kx-a4-actions kx-no-print">
            <Button variant="ghost" size="sm" disabled={busy} onClick={set.begin}>
              <Pencil aria-hidden="true" />
              Sửa trực tiếp
            </Button>
          </div>
        ))}
    </>
  );
}
