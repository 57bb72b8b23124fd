// Step 1: the setup, the structure and ratio, the matrix grid and its status footer, with
// the confirmations that guard counts the teacher has set.
import { memo, useCallback, useState } from 'react';
import { Button, ConfirmDialog } from '../core/ui';
import { useExamStore } from './exam-store';
import { lessonCellTotal, type ExamView, type MatrixChapter } from './exam-view';
import { autoAllocate, type MatrixLesson } from './matrix';
import { MatrixGrid, type BumpHandler } from './matrix-grid';
import { MatrixStatusFooter } from './matrix-status-footer';
import { ExamSetupSection } from './exam-setup-section';
import { StructureSection } from './structure-section';
import type { CognitiveLevel, ExamPart } from './levels';
import type { ExamSetup, ExamStructure } from './structure';

type Pending =
  | { kind: 'source'; patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>> }
  | { kind: 'remove'; title: string; ids: string[] };

const exam = () => useExamStore.getState();

// Stable handlers, so the sections above the grid skip the re-render of a stepper click.
const onPatch = (patch: Partial<Pick<ExamSetup, 'examType' | 'duration'>>) =>
  exam().patchSetup(patch);
const onStructureField = (part: ExamPart, field: 'questions' | 'points', text: string) =>
  exam().setStructureField(part, field, text);
const onRatio = (level: CognitiveLevel, text: string) => exam().setRatio(level, text);
const onPreset = (structure: ExamStructure) => exam().applyStructure(structure);
const onBump: BumpHandler = (lessonId, part, level, step) =>
  exam().bump(lessonId, part, level, step);
const onNext = () => exam().goStep(2);

export function MatrixStep({ view, grades }: { view: ExamView; grades: readonly number[] }) {
  const setup = useExamStore((s) => s.setup);
  const structureInput = useExamStore((s) => s.structureInput);
  const ratioInput = useExamStore((s) => s.ratioInput);
  const selected = useExamStore((s) => s.selected);
  const cells = useExamStore((s) => s.cells);
  const locked = useExamStore((s) => s.locked);
  const [pending, setPending] = useState<Pending | null>(null);
  const { lessons, chapters, scope, structure, ratio, validation, evaluation } = view;

  const order = useCallback(() => lessons.map((l) => l.id), [lessons]);
  const onSource = useCallback((patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>>) => {
    const { cells, selected } = exam();
    if (selected.some((id) => lessonCellTotal(cells, id) > 0)) {
      setPending({ kind: 'source', patch });
    } else exam().changeSource(patch);
  }, []);

  const onToggleLesson = useCallback(
    (lesson: MatrixLesson, on: boolean) => {
      if (on) exam().setSelected([lesson.id], true, order());
      else if (lessonCellTotal(exam().cells, lesson.id) > 0) {
        setPending({ kind: 'remove', title: lesson.title, ids: [lesson.id] });
      } else exam().setSelected([lesson.id], false, order());
    },
    [order],
  );

  const onToggleChapter = useCallback(
    (chapter: MatrixChapter) => {
      const ids = chapter.lessons.map((l) => l.id);
      const inScope = new Set(exam().selected);
      if (!ids.every((id) => inScope.has(id))) exam().setSelected(ids, true, order());
      else if (ids.some((id) => lessonCellTotal(exam().cells, id) > 0)) {
        setPending({ kind: 'remove', title: chapter.title, ids });
      } else exam().setSelected(ids, false, order());
    },
    [order],
  );

  const allocate = () => {
    exam().setCells({ ...exam().cells, ...autoAllocate(scope, structure, ratio) });
  };

  const confirm = useCallback(() => {
    if (pending?.kind === 'source') exam().changeSource(pending.patch);
    else if (pending?.kind === 'remove') exam().setSelected(pending.ids, false, order());
    setPending(null);
  }, [pending, order]);
  const onCancel = useCallback(() => setPending(null), []);

  return (
    <div className="kx-exam-step">
      <div className="kx-exam-step__scroll">
        {locked && (
          <div className="kx-exam-locked">
            <span>Ma trận đã xác nhận — chỉ xem.</span>
            <Button variant="secondary" size="sm" onClick={() => exam().unlock()}>
              Sửa ma trận
            </Button>
          </div>
        )}
        <ExamSetupSection
          setup={setup}
          grades={grades}
          locked={locked}
          hasLessons={lessons.length > 0}
          onPatch={onPatch}
          onSource={onSource}
        />
        <StructureSection
          structureInput={structureInput}
          ratioInput={ratioInput}
          structure={structure}
          validation={validation}
          locked={locked}
          onStructureField={onStructureField}
          onRatio={onRatio}
          onPreset={onPreset}
        />
        <MatrixGrid
          chapters={chapters}
          selected={selected}
          cells={cells}
          lessonPoints={evaluation?.lessonPoints ?? null}
          totalPoints={evaluation?.totalPoints ?? null}
          locked={locked}
          onToggleLesson={onToggleLesson}
          onToggleChapter={onToggleChapter}
          onBump={onBump}
        />
      </div>
      <MatrixStatusFooter
        evaluation={evaluation}
        locked={locked}
        canAllocate={validation.ok && scope.length > 0}
        onAllocate={allocate}
        onNext={onNext}
      />
      <MatrixConfirmations pending={pending} onCancel={onCancel} onConfirm={confirm} />
    </div>
  );
}

const MatrixConfirmations = memo(function MatrixConfirmations(props: {
  pending: Pending | null;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { pending, onCancel, onConfirm } = props;
  // The title stays while the dialog closes.
  const [removing, setRemoving] = useState('');
  if (pending?.kind === 'remove' && pending.title !== removing) setRemoving(pending.title);
  return (
    <>
      <ConfirmDialog
        open={pending?.kind === 'source'}
        title="Đổi lớp/bộ sách sẽ xóa ma trận?"
        description="Phạm vi kiểm tra và toàn bộ số câu đã đặt sẽ bị xóa để chọn lại theo lớp/bộ sách mới."
        cancelLabel="Hủy"
        confirmLabel="Đổi và xóa"
        onCancel={onCancel}
        onConfirm={onConfirm}
      />
      <ConfirmDialog
        open={pending?.kind === 'remove'}
        title={`Xóa số câu của ${removing}?`}
        description="Bỏ khỏi phạm vi kiểm tra sẽ xóa các số câu đã đặt cho phần này."
        cancelLabel="Hủy"
        confirmLabel="Xóa"
        onCancel={onCancel}
        onConfirm={onConfirm}
      />
    </>
  );
});
