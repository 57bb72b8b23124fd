// Stand-ins for services that later stages of the build fill in. Boot keeps their places in
// the services record so that those stages only swap the implementation.
import type { ExamQuestionGenerator, LessonPlanGenerator } from '../api/generators';
import type { FileExport } from '../export/file-export';

export type LessonPlanGeneratorSeam = LessonPlanGenerator;
export type ExamQuestionGeneratorSeam = ExamQuestionGenerator;
export type FileExportSeam = FileExport;
