import { lazy, Suspense, useMemo } from 'react';
import { Navigate, Route, Routes, useParams } from 'react-router';
import { useServices } from '../services';
import { ComingSoonPage } from '../shell/coming-soon-page';
import { BusyLine } from './busy-line';
import { HistoryPage } from '../history/history-page';
import { DRAFT_ROUTES } from './draft-routes';
import { createHistoryLoader } from './history-loader';
import { useOpenDraftGuard } from './open-draft-guard';
import {
  useExamPageDeps,
  useLessonPlanPageDeps,
  type ExamPageDeps,
  type LessonPlanPageDeps,
} from './page-deps';
import { ShellLayout } from './shell-layout';
import { useProfileStore } from './ui-stores';

// Each authoring page is its own module, fetched the first time its route is shown.
const LessonPlanPage = lazy(() => import('../../lesson-plan/lesson-plan-page'));
const ExamPage = lazy(() => import('../../exam/exam-page'));

function LessonPlanRoute({ deps }: { deps: LessonPlanPageDeps }) {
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

function ExamRoute({ deps }: { deps: ExamPageDeps }) {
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
  const services = useServices();
  const lessonPlanDeps = useLessonPlanPageDeps(services);
  const examDeps = useExamPageDeps(services);
  const { loadHistory } = services;
  const loadRows = useMemo(
    () =>
      createHistoryLoader({
        lessonPlanDrafts: lessonPlanDeps.drafts,
        examDrafts: examDeps.drafts,
        loadHistory,
      }),
    [lessonPlanDeps.drafts, examDeps.drafts, loadHistory],
  );
  const guard = useOpenDraftGuard(lessonPlanDeps, examDeps);
  return (
    <>
      <Routes location={guard.location}>
        <Route element={<ShellLayout />}>
          <Route index element={<HistoryPage load={loadRows} onOpen={guard.onOpen} />} />
          <Route
            path={DRAFT_ROUTES['lesson-plan']}
            element={<LessonPlanRoute deps={lessonPlanDeps} />}
          />
          <Route path={DRAFT_ROUTES.exam} element={<ExamRoute deps={examDeps} />} />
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
      {guard.dialog}
    </>
  );
}
