// Stand-ins for services that later stages of the build fill in. Boot keeps their places in
// the services record so that those stages only swap the implementation.
import type { ExamQuestionGenerator, LessonPlanGenerator } from '../api/generators';

/** A service not built yet; it has no operations and nothing may call it. */
export interface PendingService<Name extends string> {
  readonly pending: Name;
}

export type LessonPlanGeneratorSeam = LessonPlanGenerator;
export type ExamQuestionGeneratorSeam = ExamQuestionGenerator;
export type FileExportSeam = PendingService<'fileExport'>;

export interface UpdatesSeam {
  checkOnStart(): void;
  /** The service demands a newer version (null when it did not say which). */
  require(minVersion: string | null, requestId: string): void;
}

/** A stand-in for a service of a later stage; it offers no operation. */
export function pendingService<Name extends string>(name: Name): PendingService<Name> {
  return Object.freeze({ pending: name });
}

/** No update gate yet: the start-up check finds nothing. */
export const noUpdates: UpdatesSeam = Object.freeze({ checkOnStart: () => {}, require: () => {} });
