// Stand-ins for services that later stages of the build fill in. Boot keeps their places in
// the services record so that those stages only swap the implementation.
import type { TokenProvider } from '../api/client';
import type { ExamQuestionGenerator, LessonPlanGenerator } from '../api/generators';
import type { FileExport } from '../export/file-export';
import { AppError } from './errors';

export type LessonPlanGeneratorSeam = LessonPlanGenerator;
export type ExamQuestionGeneratorSeam = ExamQuestionGenerator;
export type FileExportSeam = FileExport;

export interface SessionUser {
  id: string;
  email: string;
  fullName: string;
  plan: string;
  hasPassword: boolean;
  hasGoogle: boolean;
}

export interface SessionState {
  status: 'loading' | 'signedIn' | 'signedOut';
  user?: SessionUser;
  expired: boolean;
}

/** What the page reads of the session until the real one exists: its state and changes. */
export interface SessionSeam {
  init(): Promise<void>;
  getState(): SessionState;
  subscribe(listener: (state: SessionState) => void): () => void;
}

/** The one teacher of this machine while sign-in does not exist yet. */
export const FIXED_USER: Readonly<SessionUser> = Object.freeze({
  id: 'local-teacher',
  email: 'giaovien@localhost',
  fullName: 'Giáo viên',
  plan: 'free',
  hasPassword: false,
  hasGoogle: false,
});

export function fixedSession(): SessionSeam {
  const state: SessionState = Object.freeze({
    status: 'signedIn',
    user: FIXED_USER,
    expired: false,
  });
  return {
    init: async () => {},
    getState: () => state,
    subscribe: () => () => {},
  };
}

/**
 * The token source of the generation client while the session is the fixed teacher above:
 * it holds no token, so every service call fails at once as a missing session instead of
 * reaching the service without one.
 */
export const noSessionTokens: TokenProvider = Object.freeze({
  accessToken: missingSession,
  refreshAccess: missingSession,
});

async function missingSession(): Promise<never> {
  throw new AppError('SESSION_EXPIRED', 'không có phiên');
}
