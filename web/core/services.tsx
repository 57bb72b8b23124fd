import { createContext, useContext } from 'react';
import type { SessionManager } from '../account/session';
import type { Clock } from './clock';
import type { HistoryItem } from './history/history-item';
import type { Ids } from './ids';
import type { Logger } from './logger';
import type { ExamQuestionGeneratorSeam, FileExportSeam, LessonPlanGeneratorSeam } from './seams';
import type { StorageAdapter } from './storage/storage-adapter';
import type { UpdateController } from '../updates/update-controller';
import type { WindowControl } from './window-control';

/** Created once per page load by boot; members in this order. */
export interface Services {
  /** The root storage; below the account scope, the signed-in account's view. */
  storage: StorageAdapter;
  clock: Clock;
  ids: Ids;
  logger: Logger;
  /** The six sample rows that the start page lists among the account's drafts. */
  loadHistory: () => Promise<HistoryItem[]>;
  windowControl: WindowControl;
  lessonPlanGenerator: LessonPlanGeneratorSeam;
  examQuestionGenerator: ExamQuestionGeneratorSeam;
  fileExport: FileExportSeam;
  auth: SessionManager;
  updates: UpdateController;
}

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('ServicesContext chưa được cung cấp');
  return services;
}
