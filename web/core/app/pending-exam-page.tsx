// Stands in for the exam page until it is built; loaded on demand like the real one.
import { ComingSoonPage } from '../shell/coming-soon-page';
import type { ShellProfile } from './profile-seam';
import type { ExamPageDeps } from './page-deps';

export default function PendingExamPage(_props: {
  deps: ExamPageDeps;
  profile: ShellProfile;
  draftId?: string;
}) {
  return (
    <ComingSoonPage
      title="Ma trận & đề CV 7991"
      description="Lập ma trận, bản đặc tả và đề kiểm tra theo Công văn 7991."
    />
  );
}
