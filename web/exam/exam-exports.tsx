// The three exports of the exam page: the matrix with its đặc tả, the paper and the answer
// key, each with the reason it is blocked. One runner serves all three, so they never run at
// the same time and share one result line. The builders load once the page is idle, else on
// the first export.
import type { ReactNode } from 'react';
import { FileDown, FileOutput } from 'lucide-react';
import type { ExamPageDeps } from '../core/app/page-deps';
import type { ShellProfile } from '../core/app/profile-seam';
import { ExportResultBanner, useDocxExport } from '../export';
import { EXAM_WARM_BUILDS, usePrefetchBuilders } from '../export/load-builders';
import { useExamStore } from './exam-store';
import type { ExamView } from './exam-view';
import type { ExportButtonSpec } from './exam-toolbar';
import { matrixExportBlock, paperExportBlock } from './export-blocks';
import type { QuestionSlot } from './question-records';

const loadExamMatrixDocx = () => import('../export/exam-matrix-document');
const loadExamPaperDocx = () => import('../export/exam-paper-documents');
const loadExamBuilders = () => Promise.all([loadExamMatrixDocx(), loadExamPaperDocx()]);

export interface ExamExports {
  exporting: boolean;
  /** The result line of the last export. */
  banner: ReactNode;
  buttons: ExportButtonSpec[];
}

export function useExamExports(args: {
  deps: ExamPageDeps;
  profile: ShellProfile;
  view: ExamView;
  slots: readonly QuestionSlot[];
  inFlight: number;
  openEditors: number;
}): ExamExports {
  const { deps, profile, view, slots, inFlight, openEditors } = args;
  const locked = useExamStore((s) => s.locked);
  const cards = useExamStore((s) => s.questions);
  const runner = useDocxExport(deps.fileExport, deps.logger);
  usePrefetchBuilders(loadExamBuilders, EXAM_WARM_BUILDS);
  const matrixBlocked = matrixExportBlock(view, openEditors);
  const paperBlocked = paperExportBlock(locked, slots, cards, inFlight, openEditors);

  const exportMatrix = () =>
    void runner.run(async () => {
      const { buildExamDocx } = await loadExamMatrixDocx();
      const { setup, cells } = useExamStore.getState();
      return buildExamDocx({
        setup,
        teacher: { schoolName: profile.schoolName, department: profile.department },
        scope: view.scope,
        structure: view.structure,
        ratio: view.ratio,
        cells,
        yccd: setup.grade === null ? [] : view.outcomes,
      });
    });

  const exportPaper = (kind: 'paper' | 'key') =>
    void runner.run(async () => {
      const documents = await loadExamPaperDocx();
      const { setup, questions } = useExamStore.getState();
      const input = {
        setup,
        teacher: { schoolName: profile.schoolName, educationDept: profile.educationDept ?? '' },
        structure: view.structure,
        slots,
        questions,
      };
      return kind === 'paper'
        ? documents.buildExamPaperDocx(input)
        : documents.buildAnswerKeyDocx(input);
    });

  return {
    exporting: runner.exporting,
    banner: <ExportResultBanner result={runner.result} />,
    buttons: [
      {
        id: 'matrix',
        label: 'Xuất & Mở trong Word',
        name: 'Xuất & Mở trong Word (.docx)',
        icon: <FileOutput aria-hidden="true" />,
        tooltip: 'Xuất ma trận + bản đặc tả ra Word rồi mở bằng Word',
        blocked: matrixBlocked,
        onRun: exportMatrix,
      },
      {
        id: 'paper',
        label: 'Xuất đề',
        name: 'Xuất đề (.docx)',
        icon: <FileDown aria-hidden="true" />,
        tooltip: 'Xuất đề để in phát học sinh',
        blocked: paperBlocked,
        onRun: () => exportPaper('paper'),
      },
      {
        id: 'key',
        label: 'Xuất đáp án',
        name: 'Xuất đáp án (.docx)',
        icon: <FileDown aria-hidden="true" />,
        tooltip: 'Xuất đáp án và hướng dẫn chấm',
        blocked: paperBlocked,
        onRun: () => exportPaper('key'),
      },
    ],
  };
}
