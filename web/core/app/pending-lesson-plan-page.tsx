// Stands in for the lesson-plan page until it is built; loaded on demand like the real one.
// It already follows the page's opening rules, so a draft address opens that draft in the
// plan store, and one without a stored draft goes back to the start page with a notice.
import { useLessonPlanOpening } from '../../lesson-plan/opening';
import { ComingSoonPage } from '../shell/coming-soon-page';
import { BusyLine } from './busy-line';
import type { ShellProfile } from './profile-seam';
import type { LessonPlanPageDeps } from './page-deps';

export default function PendingLessonPlanPage({
  deps,
  profile,
  draftId,
}: {
  deps: LessonPlanPageDeps;
  profile: ShellProfile;
  draftId?: string;
}) {
  const { opening } = useLessonPlanOpening({
    drafts: deps.drafts,
    logger: deps.logger,
    profile,
    draftId,
  });
  if (opening) return <BusyLine text="Đang mở giáo án…" />;
  return (
    <ComingSoonPage
      title="Soạn giáo án CV 5512"
      description="Soạn kế hoạch bài dạy theo Công văn 5512 từ bài học đã chọn."
    />
  );
}
