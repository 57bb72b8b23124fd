// The exam page of the route `de-kiem-tra/:draftId?`: the header with the step indicator,
// the document toolbar, the message lines and the current step.
import './exam.css';
import { useStore } from 'zustand';
import { BusyLine } from '../core/app/busy-line';
import type { ExamPageDeps } from '../core/app/page-deps';
import type { ShellProfile } from '../core/app/profile-seam';
import { messageFor } from '../core/errors';
import { EditSourceContext } from '../core/unsaved/edit-source';
import { hasChangedEdits, openEditsStore } from '../core/unsaved/open-edits';
import { useEditingCountStore } from '../richdoc/editing-count-store';
import { EXAM_DOC_WORD } from './exam-page-controller';
import { examSlots, useExamStore } from './exam-store';
import { useExamView } from './exam-view';
import { ExamToolbar } from './exam-toolbar';
import { useExamExports } from './exam-exports';
import { MatrixStep } from './matrix-step';
import { QuestionsStep } from './questions-step';
import { SpecificationStep } from './specification-step';
import { StepIndicator } from './step-indicator';
import { useExamPage } from './use-exam-page';

export interface ExamPageProps {
  deps: ExamPageDeps;
  profile: ShellProfile;
  draftId?: string;
}

// The question editors below belong to the exam's unsaved work.
export default function ExamPage(props: ExamPageProps) {
  return (
    <EditSourceContext.Provider value="exam">
      <ExamScreens {...props} />
    </EditSourceContext.Provider>
  );
}

function ExamScreens({ deps, profile, draftId }: ExamPageProps) {
  const page = useExamPage({ deps, profile, draftId });
  const view = useExamView();
  const step = useExamStore((s) => s.step);
  const dirty = useExamStore((s) => s.dirty);
  // A question open in its editors with changed text is unsaved work too.
  const editing = useStore(openEditsStore, () => hasChangedEdits('exam'));
  const scopeSize = useExamStore((s) => s.selected.length);
  const slots = useExamStore(examSlots);
  const openEditors = useEditingCountStore((s) => s.count);
  const exports = useExamExports({
    deps,
    profile,
    view,
    slots,
    inFlight: page.loading.size,
    openEditors,
  });

  if (page.opening) return <BusyLine text="Đang mở đề kiểm tra…" />;

  return (
    <div className="kx-exam">
      <header className="kx-exam__header">
        <h1 className="kx-exam__title">Ma trận &amp; đề kiểm tra</h1>
        <StepIndicator step={step} />
      </header>
      <ExamToolbar
        dirty={dirty || editing}
        savedThisVisit={page.savedThisVisit}
        canSave={scopeSize > 0}
        saving={page.saving}
        onSave={() => void page.save()}
        exporting={exports.exporting}
        exports={exports.buttons}
      />
      {exports.banner}
      {page.saveError && (
        <p className="kx-exam-message kx-exam-message--error" role="alert">
          {messageFor(page.saveError, EXAM_DOC_WORD)}
        </p>
      )}
      {page.notice && <p className="kx-exam-message kx-exam-message--warning">{page.notice}</p>}
      {step === 1 && <MatrixStep view={view} grades={profile.grades} />}
      {step === 2 && (
        <SpecificationStep
          view={view}
          confirming={page.confirming}
          confirmMatrix={page.confirmMatrix}
        />
      )}
      {step === 3 && <QuestionsStep slots={slots} loading={page.loading} run={page.run} />}
    </div>
  );
}
