// The lesson-plan screen: the standards strip, the configuration panel on the left, and on
// the right the toolbar, the result and error lines and the A4 preview.
import './lesson-plan-page.css';
import { useCallback, useMemo, useState } from 'react';
import type { LessonPlanPageDeps } from '../core/app/page-deps';
import { BusyLine } from '../core/app/busy-line';
import { messageFor } from '../core/errors';
import { ExportResultBanner, useDocxExport, type DocxExportRunner } from '../export';
import { usePrefetchBuilders } from '../export/load-builders';
import { useFocusStore } from '../core/shell/focus-store';
import { EditSourceContext } from '../core/unsaved/edit-source';
import { useEditingCountStore } from '../richdoc/editing-count-store';
import type { LessonPlanProfile } from './config';
import { DocumentToolbar } from './document-toolbar';
import { exportBlockReason } from './export-block-reason';
import { LessonPlanConfirmations } from './lesson-plan-confirmations';
import { LessonPlanConfigPanel } from './lesson-plan-config-panel';
import { canSave, isGenerating, useLessonPlanStore } from './lesson-plan-store';
import { useFocusMode } from './preview/focus-toggle';
import { LessonPlanPreview, type LessonPlanPreviewCallbacks } from './preview/lesson-plan-preview';
import { PreviewZoom } from './preview/preview-zoom';
import type { ActivityKey } from './records';
import { StandardsStrip } from './standards-strip';
import {
  useLessonPlanPage,
  useLessonPlanPageState,
  useLessonPlanUnsaved,
} from './use-lesson-plan-page';
import { lessonPlanWordCount, wordCountLine } from './word-count';

export interface LessonPlanPageProps {
  deps: LessonPlanPageDeps;
  profile: LessonPlanProfile;
  /** The draft id of the address (`giao-an/:draftId?`). */
  draftId?: string;
}

export default function LessonPlanPage({ deps, profile, draftId }: LessonPlanPageProps) {
  const { controller, opening } = useLessonPlanPage({ deps, profile, draftId });
  const exporter = useDocxExport(deps.fileExport, deps.logger);
  usePrefetchBuilders(loadLessonPlanDocx);
  useFocusMode();
  if (opening) return <BusyLine text="Đang mở giáo án…" />;
  return (
    <EditSourceContext.Provider value="lesson-plan">
      <LessonPlanScreen profile={profile} controller={controller} exporter={exporter} />
    </EditSourceContext.Provider>
  );
}

// The document module (and with it the .docx writer and the math conversion) is asked for
// once the page is idle, else on the first export.
const loadLessonPlanDocx = () => import('../export/lesson-plan-docx');

async function buildCurrentPlan() {
  const { buildLessonPlanDocx } = await loadLessonPlanDocx();
  return buildLessonPlanDocx(useLessonPlanStore.getState());
}

type Controller = ReturnType<typeof useLessonPlanPage>['controller'];

function LessonPlanScreen({
  profile,
  controller,
  exporter,
}: {
  profile: LessonPlanProfile;
  controller: Controller;
  exporter: DocxExportRunner;
}) {
  const store = useLessonPlanStore;
  const config = store((s) => s.config);
  const locked = store((s) => s.locked);
  const request = store((s) => s.request);
  const overview = store((s) => s.overview);
  const activities = store((s) => s.activities);
  const dirty = useLessonPlanUnsaved();
  const plan = store((s) => s.plan);
  const savable = store(canSave);
  const busy = store(isGenerating);
  const openEditors = useEditingCountStore((s) => s.count);
  const focused = useFocusStore((s) => s.focused);
  const saving = useLessonPlanPageState(controller, (s) => s.saving);
  const savedNotice = useLessonPlanPageState(controller, (s) => s.savedNotice);
  const saveError = useLessonPlanPageState(controller, (s) => s.saveError);

  // Each display of the page starts at "fit".
  const [zoom, setZoom] = useState<number | null>(null);
  const [fit, setFit] = useState(1);

  const words = useMemo(
    () => lessonPlanWordCount({ request, overview, activities }),
    [request, overview, activities],
  );
  const reason = exportBlockReason({ request, overview, activities }, openEditors);

  // An edit committed after its plan was replaced (restart, another draft) belongs to a
  // plan that is gone; it must not land in the new one.
  const callbacks = useMemo<LessonPlanPreviewCallbacks>(() => {
    const samePlan = () => store.getState().plan === plan;
    return {
      onRegenerate: (key: ActivityKey) => controller.requestRegenerate(key),
      onRetry: (key: ActivityKey) => void controller.regenerate(key, 'retry'),
      onRetryOverview: () => void controller.retryOverview(),
      onEditActivity: (key, content) => {
        if (samePlan()) store.getState().editActivity(key, content);
      },
      onEditOverview: (patch) => {
        if (samePlan()) store.getState().editOverview(patch);
      },
    };
  }, [controller, store, plan]);
  const onSave = useCallback(() => void controller.savePlan(), [controller]);
  const { run } = exporter;
  const onExport = useCallback(() => void run(buildCurrentPlan), [run]);

  return (
    <div className="kx-lp-page">
      <h1 className="sr-only">Soạn kế hoạch bài dạy</h1>
      {!focused && <StandardsStrip />}
      <div className="kx-lp-work">
        {!focused && (
          <section className="kx-lp-config-col kx-no-print" aria-label="Cấu hình giáo án">
            <LessonPlanConfigPanel
              profile={profile}
              config={config}
              locked={locked}
              busy={busy}
              onChange={(patch) => store.getState().patchConfig(patch)}
              onGenerate={() => void controller.generate()}
              onRestart={() => controller.requestRestart()}
            />
          </section>
        )}
        <div className="kx-lp-preview-col">
          <DocumentToolbar
            hasRequest={request !== null}
            wordLine={wordCountLine(request !== null, words)}
            dirty={dirty}
            savedNotice={savedNotice}
            zoom={{ zoom, fit, onZoom: setZoom }}
            canSave={savable}
            saving={saving}
            onSave={onSave}
            exportBlockReason={reason}
            exporting={exporter.exporting}
            onExport={onExport}
          />
          <div className="kx-lp-result kx-no-print">
            <ExportResultBanner result={exporter.result} />
          </div>
          {saveError && (
            <p className="kx-lp-save-error kx-no-print" role="alert">
              {messageFor(saveError)}
            </p>
          )}
          <div className="kx-lp-scroll">
            <PreviewZoom scale={zoom === null ? null : zoom / 100} fit={fit} onFit={setFit}>
              <LessonPlanPreview
                key={plan}
                state={{ request, overview, activities, busy }}
                callbacks={callbacks}
              />
            </PreviewZoom>
          </div>
        </div>
      </div>
      <LessonPlanConfirmations controller={controller} />
    </div>
  );
}
