// The two generator interfaces the authoring pages drive; the service-backed and the demo
// implementations both fulfil them.
import type { ExamQuestionRequest, Question } from '../exam/question-records';
import type {
  ActivityKey,
  LessonPlanActivity,
  LessonPlanOverview,
  LessonPlanRequest,
} from '../lesson-plan/records';

export interface LessonPlanGenerator {
  generateOverview(request: LessonPlanRequest, signal?: AbortSignal): Promise<LessonPlanOverview>;
  generateActivity(
    request: LessonPlanRequest,
    activity: ActivityKey,
    variant: number,
    signal?: AbortSignal,
  ): Promise<LessonPlanActivity>;
}

export interface ExamQuestionGenerator {
  generate(request: ExamQuestionRequest, variant: number, signal?: AbortSignal): Promise<Question>;
}
