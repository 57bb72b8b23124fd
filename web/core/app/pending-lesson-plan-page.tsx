// Stands in for the lesson-plan page until it is built; loaded on demand like the real one.
import { ComingSoonPage } from '../shell/coming-soon-page';
import type { ShellProfile } from './profile-seam';
import type { LessonPlanPageDeps } from './page-deps';

export default function PendingLessonPlanPage(_props: {
  deps: LessonPlanPageDeps;
  profile: ShellProfile;
  draftId?: string;
}) {
  return (
    <ComingSoonPage
      title="Soạn giáo án CV 5512"
      description="Soạn kế hoạch bài dạy theo Công văn 5512 từ bài học đã chọn."
    />
  );
}
