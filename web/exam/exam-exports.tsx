// The three exports of the exam page: the matrix with its đặc tả, the paper and the answer
// key, each with the reason it is blocked.
import type { ReactNode } from 'react';
import { FileDown, FileOutput } from 'lucide-react';
import type { ExamPageDeps } from '../core/app/page-deps';
import type { ShellProfile } from '../core/app/profile-seam';
import { useExamStore } from './exam-store';
import type { ExamView } from './exam-view';
import type { ExportButtonSpec } from './exam-toolbar';
import { matrixExportBlock, paperExportBlock } from './export-blocks';
import type { QuestionSlot } from './question-records';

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
  const { view, slots, inFlight, openEditors } = args;
  const locked = useExamStore((s) => s.locked);
  const cards = useExamStore((s) => s.questions);
  const matrixBlocked = matrixExportBlock(view);
  const paperBlocked = paperExportBlock(locked, slots, cards, inFlight, openEditors);
  const icon = (node: ReactNode) => node;
  return {
    exporting: false,
    banner: null,
    buttons: [
      {
        id: 'matrix',
        label: 'Xuất & Mở trong Word',
        name: 'Xuất & Mở trong Word (.docx)',
        icon: icon(<FileOutput aria-hidden="true" />),
        tooltip: 'Xuất ma trận + bản đặc tả ra Word rồi mở bằng Word',
        blocked: matrixBlocked,
        onRun: () => {},
      },
      {
        id: 'paper',
        label: 'Xuất đề',
        name: 'Xuất đề (.docx)',
        icon: icon(<FileDown aria-hidden="true" />),
        tooltip: 'Xuất đề để in phát học sinh',
        blocked: paperBlocked,
        onRun: () => {},
      },
      {
        id: 'key',
        label: 'Xuất đáp án',
        name: 'Xuất đáp án (.docx)',
        icon: icon(<FileDown aria-hidden="true" />),
        tooltip: 'Xuất đáp án và hướng dẫn chấm',
        blocked: paperBlocked,
        onRun: () => {},
      },
    ],
  };
}
