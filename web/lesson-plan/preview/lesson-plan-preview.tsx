// The plan as an A4 page laid out like an official document: header, title block, then
// sections I to III with the overview and the four activities.
import './lesson-plan-preview.css';
import { useMemo } from 'react';
import { lessonPlanHeaderModel } from '../lesson-plan-header';
import type { ActivitySlot, OverviewSlot } from '../lesson-plan-store';
import type {
  ActivityKey,
  CodeLabel,
  LessonPlanActivity,
  LessonPlanOverview,
  LessonPlanRequest,
} from '../records';
import { LESSON_ACTIVITIES, codeLabel } from '../vocabulary';
import { ActivitySection } from './activity-section';
import { OverviewBlock, type OverviewFieldSpec } from './overview-block';
import { PreviewHeader } from './preview-header';

export const PREVIEW_NAME = 'Bản xem trước giáo án';
export const EMPTY_PREVIEW_HINT =
  'Chọn bài ở cột bên trái rồi bấm Khởi tạo Kế hoạch bài dạy để xem trước.';

export interface LessonPlanPreviewState {
  request: LessonPlanRequest | null;
  overview: OverviewSlot;
  activities: Record<ActivityKey, ActivitySlot>;
  /** Some part is being written: every button that would start another is disabled. */
  busy: boolean;
}

export interface LessonPlanPreviewCallbacks {
  onRegenerate: (key: ActivityKey) => void;
  onRetry: (key: ActivityKey) => void;
  onRetryOverview: () => void;
  onEditActivity: (key: ActivityKey, content: LessonPlanActivity) => void;
  onEditOverview: (patch: Partial<LessonPlanOverview>) => void;
}

export function LessonPlanPreview({
  state,
  callbacks,
}: {
  state: LessonPlanPreviewState;
  callbacks: LessonPlanPreviewCallbacks;
}) {
  const { request } = state;
  if (!request) {
    return (
      <article className="kx-a4 kx-a4-empty" aria-label={PREVIEW_NAME}>
        <p className="kx-a4-empty__hint">{EMPTY_PREVIEW_HINT}</p>
      </article>
    );
  }
  return (
    <article className="kx-a4" aria-label={PREVIEW_NAME}>
      <Sheet request={request} state={state} callbacks={callbacks} />
    </article>
  );
}

function Sheet({
  request,
  state,
  callbacks,
}: {
  request: LessonPlanRequest;
  state: LessonPlanPreviewState;
  callbacks: LessonPlanPreviewCallbacks;
}) {
  const { overview, activities, busy } = state;
  const header = useMemo(() => lessonPlanHeaderModel(request), [request]);
  const sectionI = useMemo<OverviewFieldSpec[]>(
    () => [
      {
        key: 'competencies',
        label: '2. Về năng lực',
        heading: true,
        after: request.digitalCompetencies.length > 0 && (
          <NamedList
            lead="Năng lực số:"
            name="Năng lực số"
            items={request.digitalCompetencies.map(codeLabel)}
          />
        ),
      },
      { key: 'qualities', label: '3. Về phẩm chất', heading: true },
    ],
    [request],
  );
  const sectionII = useMemo<OverviewFieldSpec[]>(
    () => [
      {
        key: 'equipment',
        label: 'Thiết bị dạy học và học liệu',
        after: request.digitalTools.length > 0 && (
          <NamedList
            lead="Công cụ số:"
            name="Công cụ số"
            items={request.digitalTools.map((t: CodeLabel) => t.label)}
          />
        ),
      },
    ],
    [request],
  );
  return (
    <>
      <PreviewHeader model={header} />
      <section aria-label="I. Mục tiêu">
        <h2 className="kx-h2">I. MỤC TIÊU</h2>
        <h3 className="kx-h3">1. Về kiến thức</h3>
        <ul className="kx-list" aria-label="Về kiến thức">
          {request.yccd.map((o, i) => (
            <li key={i}>{o.text}</li>
          ))}
        </ul>
        <OverviewBlock
          slot={overview}
          fields={sectionI}
          busy={busy}
          onRetry={callbacks.onRetryOverview}
          onEdit={callbacks.onEditOverview}
        />
      </section>
      <section aria-label="II. Thiết bị dạy học và học liệu">
        <h2 className="kx-h2">II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU</h2>
        <OverviewBlock
          slot={overview}
          fields={sectionII}
          busy={busy}
          onRetry={callbacks.onRetryOverview}
          onEdit={callbacks.onEditOverview}
        />
      </section>
      <section aria-label="III. Tiến trình dạy học">
        <h2 className="kx-h2">III. TIẾN TRÌNH DẠY HỌC</h2>
        {LESSON_ACTIVITIES.map((activity) => (
          <ActivitySection
            key={activity.key}
            activity={activity}
            slot={activities[activity.key]}
            busy={busy}
            onRegenerate={() => callbacks.onRegenerate(activity.key)}
            onRetry={() => callbacks.onRetry(activity.key)}
            onEdit={(content) => callbacks.onEditActivity(activity.key, content)}
          />
        ))}
      </section>
    </>
  );
}

function NamedList({ lead, name, items }: { lead: string; name: string; items: string[] }) {
  return (
    <>
      <p className="kx-a4-lead">
        <strong>{lead}</strong>
      </p>
      <ul className="kx-list" aria-label={name}>
        {items.map((text, i) => (
          <li key={i}>{text}</li>
        ))}
      </ul>
    </>
  );
}
