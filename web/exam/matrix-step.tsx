// Step 1: the setup, the structure and ratio, the matrix grid and its status footer, with
// the confirmations that guard counts the teacher has set.
import { useCallback, useState } from 'react';
import { Button, ConfirmDialog } from '../core/ui';
import { useExamStore } from './exam-store';
import { lessonCellTotal, type ExamView, type MatrixChapter } from './exam-view';
import { autoAllocate, type MatrixLesson } from './matrix';
import { MatrixGrid } from './matrix-grid';
import { MatrixStatusFooter } from './matrix-status-footer';
import { ExamSetupSection } from './exam-setup-section';
import { StructureSection } from './structure-section';
import type { ExamSetup } from './structure';

type Pending =
  | { kind: 'source'; patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>> }
  | { kind: 'remove'; title: string; ids: string[] };

const exam = () => useExamStore.getState();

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
  const hasCounts = (ids: readonly string[]) =>
    ids.some((id) => lessonCellTotal(exam().cells, id) > 0);

  const onSource = (patch: Partial<Pick<ExamSetup, 'grade' | 'bookSeries'>>) => {
    if (hasCounts(exam().selected)) setPending({ kind: 'source', patch });
    else exam().changeSource(patch);
  };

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

  const onBump = useCallback<Parameters<typeof MatrixGrid>[0]['onBump']>(
    (lessonId, part, level, step) => exam().bump(lessonId, part, level, step),
    [],
  );

  const allocate = () => {
    exam().setCells({ ...exam().cells, ...autoAllocate(scope, structure, ratio) });
  };

  const confirm = () => {
    if (pending?.kind === 'source') exam().changeSource(pending.patch);
    else if (pending?.kind === 'remove') exam().setSelected(pending.ids, false, order());
    setPending(null);
  };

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
          onPatch={(patch) => exam().patchSetup(patch)}
          onSource={onSource}
        />
        <StructureSection
          structureInput={structureInput}
          ratioInput={ratioInput}
          structure={structure}
          validation={validation}
          locked={locked}
          onStructureField={(p, f, text) => exam().setStructureField(p, f, text)}
          onRatio={(l, text) => exam().setRatio(l, text)}
          onPreset={(s) => exam().applyStructure(s)}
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
        onNext={() => exam().goStep(2)}
      />
      <ConfirmDialog
        open={pending?.kind === 'source'}
        title="Đổi lớp/bộ sách sẽ xóa ma trận?"
        description="Phạm vi kiểm tra và toàn bộ số câu đã đặt sẽ bị xóa để chọn lại theo lớp/bộ sách mới."
        cancelLabel="Hủy"
        confirmLabel="Đổi và xóa"
        onCancel={() => setPending(null)}
        onConfirm={confirm}
      />
      <ConfirmDialog
        open={pending?.kind === 'remove'}
        title={`Xóa số câu của ${pending?.kind === 'remove' ? pending.title : ''}?`}
        description="Bỏ khỏi phạm vi kiểm tra sẽ xóa các số câu đã đặt cho phần này."
        cancelLabel="Hủy"
        confirmLabel="Xóa"
        onCancel={() => setPending(null)}
        onConfirm={confirm}
      />
    </div>
  );
}
