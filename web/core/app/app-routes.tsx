import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes, useParams } from 'react-router';
import { useServices } from '../services';
import { ComingSoonPage } from '../shell/coming-soon-page';
import { BusyLine } from './busy-line';
import { HistoryPlaceholder } from './history-placeholder';
import { useExamPageDeps, useLessonPlanPageDeps } from './page-deps';
import { ShellLayout } from './shell-layout';
import { useProfileStore } from './ui-stores';

// Each authoring page is its own module, fetched the first time its route is shown.
const LessonPlanPage = lazy(() => import('../../lesson-plan/lesson-plan-page'));
const ExamPage = lazy(() => import('../../exam/exam-page'));

function LessonPlanRoute() {
  const deps = useLessonPlanPageDeps(useServices());
  const profile = useProfileStore((s) => s.profile);
  const { draftId } = useParams();
  if (!profile)
    return <p className="kx-route-line">Thiết lập hồ sơ giáo viên để bắt đầu soạn giáo án.</p>;
  return (
    <Suspense fallback={<BusyLine text="Đang mở màn soạn giáo án…" />}>
      <LessonPlanPage deps={deps} profile={profile} draftId={draftId} />
    </Suspense>
  );
}

function ExamRoute() {
  const deps = useExamPageDeps(useServices());
  const profile = useProfileStore((s) => s.profile);
  const { draftId } = useParams();
  if (!profile)
    return <p className="kx-route-line">Thiết lập hồ sơ giáo viên để bắt đầu lập ma trận.</p>;
  return (
    <Suspense fallback={<BusyLine text="Đang mở màn ma trận đề…" />}>
      <ExamPage deps={deps} profile={profile} draftId={draftId} />
    </Suspense>
  );
}

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<ShellLayout />}>
        <Route index element={<HistoryPlaceholder />} />
        <Route path="giao-an/:draftId?" element={<LessonPlanRoute />} />
        <Route path="de-kiem-tra/:draftId?" element={<ExamRoute />} />
        <Route
          path="kho-hoc-lieu"
          element={
            <ComingSoonPage
              title="Kho học liệu & mẫu Word"
              description="Lưu học liệu và mẫu Word riêng của thầy cô để dùng lại khi xuất tài liệu."
            />
          }
        />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Route>
    </Routes>
  );
}
